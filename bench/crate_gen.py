# Generates the bindings-like crate that the rustc benchmark compiles: N
# annotated functions in the mix of a real bindings crate, in one of the
# four forms that the peers need.
import random

MANUAL_BASE = "https://www.tavrin.org/docs/manmaster/man3/"

# How the functions carry the attribute.
FORM_PLAIN = "plain"            # no attribute at all
FORM_ANNOTATED = "annotated"    # `#[corresponds(C_name)]`
FORM_DOCUMENTED = "documented"  # the attribute, plus the three doc attributes written out
FORMS = (FORM_PLAIN, FORM_ANNOTATED, FORM_DOCUMENTED)

PRELUDE = """\
#![allow(unused, clippy::all)]
use std::ffi::{{c_char, c_int, c_void}};
{use_line}
pub struct Error(pub i32);
pub struct Pool {{ raw: u64 }}
pub struct Handle<T> {{ raw: u64, backend: T }}
pub trait Backend {{ fn id(&self) -> u64; }}
pub trait Sink<T> {{ fn put(&mut self, value: T); }}
"""

DOC_LINES = [
    "Creates the object from its raw parts.",
    "Returns the number of bytes written, or the error that stopped it.",
    "# Safety",
    "The pointer must be valid for `len` bytes and aligned.",
    "See the manual page for the meaning of each flag.",
    "This function never blocks.",
]

EXTRA_ATTRIBUTES = ["#[inline]", "#[must_use]", "#[allow(clippy::missing_safety_doc)]", "#[cold]",
                    "#[doc(hidden)]", "#[track_caller]"]
# `#[track_caller]` needs the Rust ABI.
EXTERN_ATTRIBUTES = [a for a in EXTRA_ATTRIBUTES if a != "#[track_caller]"]

# Statements that keep a running `acc: u64`; each is one statement.
STATEMENTS = [
    "acc = acc.wrapping_mul(31).wrapping_add({k});",
    "if acc & 1 == 0 {{ acc ^= 0x9e37_79b9; }}",
    "let pair{k} = (acc as u32, acc >> 7);",
    "acc = acc.rotate_left(({k} % 13) as u32) ^ 0x{k:x};",
    "let arr{k} = [acc as u8; 4];",
    "acc = acc.wrapping_sub(acc >> 3);",
    "match acc % 3 {{ 0 => acc += 1, 1 => acc = acc.wrapping_sub(1), _ => {{}} }}",
    "let len{k}: usize = (acc % 64) as usize;",
    "acc = u64::from_le_bytes(acc.to_be_bytes());",
    "for i in 0..2u64 {{ acc = acc.wrapping_add(i); }}",
]

# Return types with the tail expression that makes one from `acc`.
RETURNS = [
    ("", "let _ = acc;"),
    (" -> u64", "acc"),
    (" -> Result<u64, Error>", "if acc == 0 { Err(Error(acc as i32)) } else { Ok(acc) }"),
    (" -> Option<u32>", "u32::try_from(acc).ok()"),
    (" -> (u64, u32)", "(acc, acc as u32)"),
    (" -> [u8; 4]", "[acc as u8; 4]"),
    (" -> c_int", "acc as c_int"),
]

PARAMETERS = ["size: usize", "buf: &mut [u8]", "pair: (u32, i64)", "key: [u8; 16]", "name: &str",
              "flags: c_int", "data: *const c_void", "out: &mut (u64, [u16; 2])",
              "cb: Option<unsafe extern \"C\" fn(*mut c_void, c_int) -> c_int>", "path: *const c_char"]


def doc_attributes(c_name, fn_name):
    lines = ['#[doc = ""]',
             f'#[doc = "This corresponds to [`{c_name}`]({MANUAL_BASE}{c_name}.html)."]']
    if c_name != fn_name:
        lines.append(f'#[doc(alias = "{c_name}")]')
    return lines


def body(rng, statements, tail, seed):
    lines = [f"let mut acc: u64 = {seed};"]
    for k in range(1, statements):
        lines.append(rng.choice(STATEMENTS).format(k=k))
    lines.append(tail)
    return "{\n    " + "\n    ".join(lines) + "\n}"


class _Writer:
    def __init__(self, form, statements, seed):
        self.form = form
        self.statements = statements
        self.rng = random.Random(seed)
        self.out = []

    def function(self, index, indent, fn_name, c_name, signature, tail, attributes=EXTRA_ATTRIBUTES):
        rng = self.rng
        pad = " " * indent
        for line in rng.sample(DOC_LINES, rng.randint(0, 3)):
            self.out.append(f"{pad}/// {line}")
        if self.form != FORM_PLAIN:
            self.out.append(f"{pad}#[corresponds({c_name})]")
        for attribute in rng.sample(attributes, rng.choice((0, 0, 1, 2))):
            self.out.append(pad + attribute)
        if self.form == FORM_DOCUMENTED:
            self.out.extend(pad + line for line in doc_attributes(c_name, fn_name))
        text = body(rng, self.statements, tail, index)
        self.out.append(f"{pad}{signature} {text.replace(chr(10), chr(10) + pad)}")

    def free_function(self, index):
        rng = self.rng
        params = ", ".join(rng.sample(PARAMETERS, rng.randint(0, 4)))
        ret, tail = rng.choice(RETURNS)
        name = f"pool_op_{index}"
        self.function(index, 0, name, f"Pool_op_{index}", f"pub fn {name}({params}){ret}", tail)

    def generic_function(self, index):
        rng = self.rng
        ret, tail = rng.choice(RETURNS)
        name = f"sink_write_{index}"
        signature = (f"pub fn {name}<'a, T, S: Sink<T> + ?Sized, const N: usize>(sink: &'a mut S, "
                     f"values: [T; N], tag: &'a str){ret}\n"
                     f"where\n    T: Clone + Into<u64> + 'a,\n    S: Send,")
        self.function(index, 0, name, f"SINK_write_{index}", signature, tail)

    def extern_function(self, index):
        # Callbacks handed to the C library keep the C name as their own.
        name = f"tv_callback_{index}"
        signature = f"pub unsafe extern \"C\" fn {name}(data: *mut c_void, len: usize) -> c_int"
        self.function(index, 0, name, name, signature, "acc as c_int", EXTERN_ATTRIBUTES)

    def impl_block(self, first_index, count):
        rng = self.rng
        generic = rng.random() < 0.4
        if generic:
            self.out.append("impl<T: Backend + Clone> Handle<T> {")
        else:
            self.out.append("impl Pool {")
        for index in range(first_index, first_index + count):
            receiver = rng.choice(("&self", "&mut self", "&self", "self"))
            params = ", ".join([receiver] + rng.sample(PARAMETERS, rng.randint(0, 3)))
            ret, tail = rng.choice(RETURNS + [(" -> Self", "Self { raw: acc }")] if not generic
                                   else RETURNS)
            name = f"method_{index}"
            where = "\n    where\n        T: Send + Sync," if generic and rng.random() < 0.5 else ""
            prefix = "Handle" if generic else "Pool"
            self.function(index, 4, name, f"{prefix}_method_{index}",
                          f"pub fn {name}({params}){ret}{where}", tail)
        self.out.append("}")


def generate(functions, statements, form, seed=1):
    """The crate's source text: `functions` annotated functions whose bodies
    hold `statements` statements, written in `form`."""
    writer = _Writer(form, statements, seed)
    use_line = "" if form == FORM_PLAIN else "use tavrin_macros::corresponds;"
    writer.out.append(PRELUDE.format(use_line=use_line))
    index = 0
    while index < functions:
        roll = writer.rng.random()
        if roll < 0.35:
            count = min(functions - index, writer.rng.randint(2, 8))
            writer.impl_block(index, count)
            index += count
            continue
        if roll < 0.75:
            writer.free_function(index)
        elif roll < 0.9:
            writer.generic_function(index)
        else:
            writer.extern_function(index)
        index += 1
    return "\n".join(writer.out) + "\n"
