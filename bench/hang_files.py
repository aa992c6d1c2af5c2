# Item shapes that once took the macro exponential or quadratic time: each
# one file with the attribute and one without, compiled with `-Z no-analysis`.
def _nest(innermost, wrapper, depth):
    text = innermost
    for level in range(depth):
        text = wrapper.format(inner=text, level=level)
    return text


def _fn_pointers(depth):
    return ("pub struct A<T>(T);\n", "", f"pub fn f(_: {_nest('u8', 'fn(A::<{inner}>)', depth)}) {{}}\n")


def _qualified_paths(depth):
    return ("pub trait Tr { type X; }\nimpl<T> Tr for T { type X = u8; }\n", "",
            f"pub fn f(_: {_nest('u8', 'fn(<{inner} as Tr>::X)', depth)}) {{}}\n")


def _binders(depth):
    wrapper = "&'static dyn for<T{level}: X<{inner}>> X<T{level}>"
    return ("pub trait X<T> {}\n", "", f"pub fn f(_: {_nest('u8', wrapper, depth)}) {{}}\n")


_TYPES = ["u8", "&str", "(u8, [u16; 2])", "&mut [u8]", "Option<fn(u8) -> u8>", "*const i32"]


def _parameters(count):
    params = ", ".join(f"p{i}: {_TYPES[i % len(_TYPES)]}" for i in range(count))
    return ("", "", f"pub fn f({params}) {{}}\n")


def _generic_parameters(count):
    params = ", ".join(f"T{i}" if i % 3 else f"T{i}: Clone + 'static" for i in range(count))
    return ("", "", f"pub fn f<{params}>() {{}}\n")


def _outer_attributes(count):
    lines = [f"/// Line {i} of the documentation." if i % 2 else "#[allow(unused_variables)]"
             for i in range(count)]
    # These come after the macro's attribute, so the macro receives them.
    return ("", "\n".join(lines) + "\n", "pub fn f() {}\n")


# name, description, generator, size
SHAPES = (
    ("fn_pointers", "fn(A::<fn(A::<…u8…>)>), 25 levels", _fn_pointers, 25),
    ("qualified_paths", "fn(<… as Tr>::X), 23 levels", _qualified_paths, 23),
    ("binders", "&'static dyn for<T: X<…>> X<T>, 25 levels", _binders, 25),
    ("parameters", "20,000 parameters", _parameters, 20_000),
    ("generic_parameters", "20,000 generic parameters", _generic_parameters, 20_000),
    ("outer_attributes", "10,000 outer attributes", _outer_attributes, 10_000),
)


def sources(generator, size):
    """The file with the attribute and the file without it."""
    prelude, after_attribute, item = generator(size)
    with_attribute = ("use tavrin_macros::corresponds;\n" + prelude + "#[corresponds(f_c)]\n" +
                      after_attribute + item)
    without = prelude + after_attribute + item
    return with_attribute, without
