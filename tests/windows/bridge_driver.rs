// A Windows DLL of the library driven from Rust's side, as rustc.exe's proc-macro bridge drives it: the DLL
// loaded with LoadLibraryA, its declarations table found by name with GetProcAddress, its run entry called
// with a `BridgeConfig` by value, and a `Buffer` taken back by value. The host's side is written here in
// Rust as the bridge's server has it: the buffers are this program's `Vec<u8>`s, grown and freed only
// through the `reserve` and `drop` functions they carry; handles come from the DLL's own counters record;
// the requests the library makes are answered from a small token store, in the wire form of the given
// generation.
//
// Checks: the entry declares the attribute `corresponds`; the example expands to its documentation
// attributes before the item, whose trees come back with the spans they went in with; a struct gets the
// library's `compile_error!`; the library grew the host's buffer through its `reserve`, and every buffer
// this program made was freed through its `drop`; no stream handle is left in the store but the output.
//
// Compiled for x86_64-pc-windows-gnu by Debian's rustc 1.63, so written in the language of that release.
//
//   bridge_driver <dll> <generation> <declarations symbol>
use std::collections::HashMap;
use std::ffi::{c_void, CString};
use std::mem::ManuallyDrop;
use std::os::raw::c_char;
use std::sync::atomic::{AtomicBool, AtomicIsize, AtomicU32, AtomicUsize, Ordering};

#[link(name = "kernel32")]
extern "system" {
    fn LoadLibraryA(name: *const c_char) -> *mut c_void;
    fn GetProcAddress(module: *mut c_void, name: *const c_char) -> *mut c_void;
    fn GetLastError() -> u32;
}

// ---- The bridge's own layouts: buffer, dispatch closure, configuration, declarations entry ----

#[repr(C)]
struct Buffer {
    data: *mut u8,
    len: usize,
    capacity: usize,
    reserve: extern "C" fn(Buffer, usize) -> Buffer,
    drop: extern "C" fn(Buffer),
}

// How many of this program's buffers are alive, and how often the library grew one through `reserve`
// (the host's own replies grow it too, inside the dispatch, and are not counted).
static LIVE_BUFFERS: AtomicIsize = AtomicIsize::new(0);
static LIBRARY_RESERVES: AtomicUsize = AtomicUsize::new(0);
static IN_DISPATCH: AtomicBool = AtomicBool::new(false);

// Only for a buffer this program made: its parts are a `Vec<u8>`'s.
fn into_vec(buffer: Buffer) -> Vec<u8> {
    let buffer = ManuallyDrop::new(buffer);
    LIVE_BUFFERS.fetch_sub(1, Ordering::Relaxed);
    unsafe { Vec::from_raw_parts(buffer.data, buffer.len, buffer.capacity) }
}

extern "C" fn host_reserve(buffer: Buffer, additional: usize) -> Buffer {
    if !IN_DISPATCH.load(Ordering::Relaxed) {
        LIBRARY_RESERVES.fetch_add(1, Ordering::Relaxed);
    }
    let mut bytes = into_vec(buffer);
    bytes.reserve(additional);
    Buffer::from(bytes)
}

extern "C" fn host_drop(buffer: Buffer) {
    drop(into_vec(buffer));
}

impl From<Vec<u8>> for Buffer {
    fn from(bytes: Vec<u8>) -> Buffer {
        let mut bytes = ManuallyDrop::new(bytes);
        LIVE_BUFFERS.fetch_add(1, Ordering::Relaxed);
        Buffer {
            data: bytes.as_mut_ptr(),
            len: bytes.len(),
            capacity: bytes.capacity(),
            reserve: host_reserve,
            drop: host_drop,
        }
    }
}

impl Buffer {
    fn bytes(&self) -> &[u8] {
        if self.len == 0 {
            return &[];
        }
        unsafe { std::slice::from_raw_parts(self.data, self.len) }
    }
    // Appends through the buffer's own `reserve`, whoever made it, as the bridge does.
    fn extend(&mut self, more: &[u8]) {
        if more.len() > self.capacity - self.len {
            let old = std::mem::replace(self, Buffer::empty_placeholder());
            *self = (old.reserve)(old, more.len());
        }
        unsafe { std::ptr::copy_nonoverlapping(more.as_ptr(), self.data.add(self.len), more.len()) };
        self.len += more.len();
    }
    // Stands in for a moment while the real buffer travels through `reserve`; owns nothing.
    fn empty_placeholder() -> Buffer {
        extern "C" fn no_reserve(b: Buffer, _: usize) -> Buffer {
            b
        }
        extern "C" fn no_drop(b: Buffer) {
            std::mem::forget(b);
        }
        Buffer { data: std::ptr::null_mut(), len: 0, capacity: 0, reserve: no_reserve, drop: no_drop }
    }
}

impl Drop for Buffer {
    fn drop(&mut self) {
        let buffer = std::mem::replace(self, Buffer::empty_placeholder());
        (buffer.drop)(buffer);
    }
}

#[repr(C)]
struct Closure {
    call: extern "C" fn(*mut c_void, Buffer) -> Buffer,
    env: *mut c_void,
}

#[repr(C)]
struct BridgeConfig {
    input: Buffer,
    dispatch: Closure,
    force_show_panics: bool,
}

#[repr(C)]
struct ProcMacroEntry {
    kind: u32,
    padding: u32,
    name: *const u8,
    name_len: usize,
    counters: *const AtomicU32,
    run: extern "C" fn(BridgeConfig) -> Buffer,
    unused: [u64; 2],
}

#[repr(C)]
struct ProcMacroDecls {
    entries: *const ProcMacroEntry,
    count: usize,
}

const ATTRIBUTE_KIND: u32 = 1;

// ---- The wire: the two generations' tags and argument order, and the value encodings ----

#[derive(Clone, Copy, PartialEq, Debug)]
enum Method {
    TsDrop,
    TsClone,
    TsConcatTrees,
    TsIntoTrees,
    SpanResolvedAt,
}

struct Generation {
    number: u32,
    // The counters record's words for token streams and spans.
    stream_counter: usize,
    span_counter: usize,
}

impl Generation {
    fn of(number: u32) -> Option<Generation> {
        match number {
            1 => Some(Generation { number, stream_counter: 1, span_counter: 3 }),
            2 => Some(Generation { number, stream_counter: 0, span_counter: 1 }),
            _ => None,
        }
    }
    // Generation 1 tags a method by its group and its index in the group, generation 2 by one flat index.
    fn method(&self, reader: &mut Reader) -> Result<Method, String> {
        let tag = if self.number == 1 { (reader.u8()?, reader.u8()?) } else { (0xff, reader.u8()?) };
        let method = match (self.number, tag) {
            (1, (1, 0)) | (2, (_, 5)) => Method::TsDrop,
            (1, (1, 1)) | (2, (_, 6)) => Method::TsClone,
            (1, (1, 7)) | (2, (_, 12)) => Method::TsConcatTrees,
            (1, (1, 9)) | (2, (_, 14)) => Method::TsIntoTrees,
            (1, (3, 11)) | (2, (_, 27)) => Method::SpanResolvedAt,
            _ => return Err(format!("a request this host does not serve: tag {:?}", tag)),
        };
        Ok(method)
    }
    // Generation 1 sends the arguments of a request last first.
    fn reversed(&self) -> bool {
        self.number == 1
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> Result<&'a [u8], String> {
        if self.bytes.len() < n {
            return Err(format!("the request ends {} bytes early", n - self.bytes.len()));
        }
        let (head, rest) = self.bytes.split_at(n);
        self.bytes = rest;
        Ok(head)
    }
    fn u8(&mut self) -> Result<u8, String> {
        Ok(self.take(1)?[0])
    }
    fn bool(&mut self) -> Result<bool, String> {
        match self.u8()? {
            0 => Ok(false),
            1 => Ok(true),
            b => Err(format!("bool {}", b)),
        }
    }
    fn u32(&mut self) -> Result<u32, String> {
        let mut word = [0u8; 4];
        word.copy_from_slice(self.take(4)?);
        Ok(u32::from_le_bytes(word))
    }
    fn usize(&mut self) -> Result<usize, String> {
        let mut word = [0u8; 8];
        word.copy_from_slice(self.take(8)?);
        Ok(u64::from_le_bytes(word) as usize)
    }
    fn text(&mut self) -> Result<String, String> {
        let len = self.usize()?;
        String::from_utf8(self.take(len)?.to_vec()).map_err(|_| "text that is not UTF-8".to_string())
    }
    // Options are `00` then the value, or `01`.
    fn some(&mut self) -> Result<bool, String> {
        match self.u8()? {
            0 => Ok(true),
            1 => Ok(false),
            b => Err(format!("option tag {}", b)),
        }
    }
}

#[derive(Clone, PartialEq, Debug)]
enum Tree {
    Group { delimiter: u8, trees: Vec<Tree>, open: u32, close: u32, entire: u32 },
    Punct { ch: u8, joint: bool, span: u32 },
    Ident { name: String, raw: bool, span: u32 },
    Literal { kind: u8, hashes: u8, symbol: String, suffix: Option<String>, span: u32 },
}

// Literal kinds that carry a count of `#`s: the raw string, byte string and C string.
fn has_hashes(kind: u8) -> bool {
    kind == 5 || kind == 7 || kind == 9
}

// ---- The host: its token store and the requests' answers ----

struct Host {
    generation: Generation,
    counters: *const AtomicU32,
    streams: HashMap<u32, Vec<Tree>>,
    // Each span the host gave out, and what it is.
    spans: HashMap<u32, String>,
    resolved: HashMap<(u32, u32), u32>,
    requests: Vec<Method>,
    errors: Vec<String>,
}

impl Host {
    fn new_handle(&self, word: usize) -> u32 {
        unsafe { (*self.counters.add(word)).fetch_add(1, Ordering::Relaxed) }
    }
    fn new_stream(&mut self, trees: Vec<Tree>) -> u32 {
        let handle = self.new_handle(self.generation.stream_counter);
        self.streams.insert(handle, trees);
        handle
    }
    fn new_span(&mut self, what: &str) -> u32 {
        let handle = self.new_handle(self.generation.span_counter);
        self.spans.insert(handle, what.to_string());
        handle
    }
    fn take_stream(&mut self, reader: &mut Reader) -> Result<Vec<Tree>, String> {
        let handle = reader.u32()?;
        self.streams.remove(&handle).ok_or_else(|| format!("use-after-free of stream {}", handle))
    }
    fn span(&self, reader: &mut Reader) -> Result<u32, String> {
        let handle = reader.u32()?;
        if self.spans.contains_key(&handle) {
            Ok(handle)
        } else {
            Err(format!("span {} that the host never gave", handle))
        }
    }
    fn tree(&mut self, reader: &mut Reader) -> Result<Tree, String> {
        Ok(match reader.u8()? {
            0 => {
                let delimiter = reader.u8()?;
                let trees = if reader.some()? { self.take_stream(reader)? } else { Vec::new() };
                let (open, close, entire) = (self.span(reader)?, self.span(reader)?, self.span(reader)?);
                Tree::Group { delimiter, trees, open, close, entire }
            }
            1 => Tree::Punct { ch: reader.u8()?, joint: reader.bool()?, span: self.span(reader)? },
            2 => Tree::Ident { name: reader.text()?, raw: reader.bool()?, span: self.span(reader)? },
            3 => {
                let kind = reader.u8()?;
                let hashes = if has_hashes(kind) { reader.u8()? } else { 0 };
                let symbol = reader.text()?;
                let suffix = if reader.some()? { Some(reader.text()?) } else { None };
                Tree::Literal { kind, hashes, symbol, suffix, span: self.span(reader)? }
            }
            tag => return Err(format!("token tree tag {}", tag)),
        })
    }
    fn trees(&mut self, reader: &mut Reader) -> Result<Vec<Tree>, String> {
        let count = reader.usize()?;
        (0..count).map(|_| self.tree(reader)).collect()
    }
    fn base(&mut self, reader: &mut Reader) -> Result<Vec<Tree>, String> {
        if reader.some()? {
            self.take_stream(reader)
        } else {
            Ok(Vec::new())
        }
    }
    fn encode_tree(&mut self, tree: &Tree, out: &mut Vec<u8>) {
        match tree {
            Tree::Group { delimiter, trees, open, close, entire } => {
                out.extend_from_slice(&[0, *delimiter]);
                // As rustc's server: an empty group's stream travels as none.
                if trees.is_empty() {
                    out.push(1);
                } else {
                    out.push(0);
                    let handle = self.new_stream(trees.clone());
                    out.extend_from_slice(&handle.to_le_bytes());
                }
                for span in [open, close, entire] {
                    out.extend_from_slice(&span.to_le_bytes());
                }
            }
            Tree::Punct { ch, joint, span } => {
                out.extend_from_slice(&[1, *ch, *joint as u8]);
                out.extend_from_slice(&span.to_le_bytes());
            }
            Tree::Ident { name, raw, span } => {
                out.push(2);
                encode_text(name, out);
                out.push(*raw as u8);
                out.extend_from_slice(&span.to_le_bytes());
            }
            Tree::Literal { kind, hashes, symbol, suffix, span } => {
                out.extend_from_slice(&[3, *kind]);
                if has_hashes(*kind) {
                    out.push(*hashes);
                }
                encode_text(symbol, out);
                match suffix {
                    Some(suffix) => {
                        out.push(0);
                        encode_text(suffix, out);
                    }
                    None => out.push(1),
                }
                out.extend_from_slice(&span.to_le_bytes());
            }
        }
    }

    // One request: its answer's value, after the `00` of `Ok`.
    fn answer(&mut self, request: &[u8]) -> Result<Vec<u8>, String> {
        let mut reader = Reader { bytes: request };
        let method = self.generation.method(&mut reader)?;
        self.requests.push(method);
        let mut out = Vec::new();
        match method {
            Method::TsDrop => {
                self.take_stream(&mut reader)?;
            }
            Method::TsClone => {
                let handle = reader.u32()?;
                let trees = self.streams.get(&handle).ok_or_else(|| format!("clone of freed stream {}", handle))?;
                let copy = trees.clone();
                out.extend_from_slice(&self.new_stream(copy).to_le_bytes());
            }
            Method::TsIntoTrees => {
                let trees = self.take_stream(&mut reader)?;
                out.extend_from_slice(&(trees.len() as u64).to_le_bytes());
                for tree in &trees {
                    self.encode_tree(tree, &mut out);
                }
            }
            Method::TsConcatTrees => {
                let (base, trees) = if self.generation.reversed() {
                    let trees = self.trees(&mut reader)?;
                    (self.base(&mut reader)?, trees)
                } else {
                    let base = self.base(&mut reader)?;
                    (base, self.trees(&mut reader)?)
                };
                let mut all = base;
                all.extend(trees);
                out.extend_from_slice(&self.new_stream(all).to_le_bytes());
            }
            Method::SpanResolvedAt => {
                let (first, second) = (self.span(&mut reader)?, self.span(&mut reader)?);
                let (span, at) = if self.generation.reversed() { (second, first) } else { (first, second) };
                let resolved = match self.resolved.get(&(span, at)) {
                    Some(resolved) => *resolved,
                    None => {
                        let what = format!("{} resolved at {}", self.spans[&span], self.spans[&at]);
                        let resolved = self.new_span(&what);
                        self.resolved.insert((span, at), resolved);
                        resolved
                    }
                };
                out.extend_from_slice(&resolved.to_le_bytes());
            }
        }
        if !reader.bytes.is_empty() {
            return Err(format!("{} bytes after a {:?} request", reader.bytes.len(), method));
        }
        Ok(out)
    }
}

fn encode_text(text: &str, out: &mut Vec<u8>) {
    out.extend_from_slice(&(text.len() as u64).to_le_bytes());
    out.extend_from_slice(text.as_bytes());
}

// The bridge's dispatch: the request read from the buffer, the reply written back into the same buffer.
// A request the host cannot serve gets a panic reply, as rustc's server answers a bad handle.
extern "C" fn dispatch(env: *mut c_void, mut buffer: Buffer) -> Buffer {
    let host = unsafe { &mut *(env as *mut Host) };
    IN_DISPATCH.store(true, Ordering::Relaxed);
    let reply = match host.answer(buffer.bytes()) {
        Ok(value) => {
            let mut reply = vec![0];
            reply.extend(value);
            reply
        }
        Err(error) => {
            let mut reply = vec![1, 0];
            encode_text(&error, &mut reply);
            host.errors.push(error);
            reply
        }
    };
    buffer.len = 0;
    buffer.extend(&reply);
    IN_DISPATCH.store(false, Ordering::Relaxed);
    buffer
}

// ---- Invocations, the check of their results, and the trees as text ----

// A little lexer for the inputs: identifiers, punctuation, the three delimiters; each token gets a span.
fn lex(host: &mut Host, text: &str) -> Vec<Tree> {
    fn level(host: &mut Host, chars: &mut std::iter::Peekable<std::str::Chars>, close: Option<char>) -> Vec<Tree> {
        let mut trees = Vec::new();
        while let Some(&c) = chars.peek() {
            if c.is_whitespace() {
                chars.next();
            } else if Some(c) == close {
                return trees;
            } else if let Some((delimiter, closer)) = match c {
                '(' => Some((0, ')')),
                '{' => Some((1, '}')),
                '[' => Some((2, ']')),
                _ => None,
            } {
                chars.next();
                let open = host.new_span(&c.to_string());
                let inner = level(host, chars, Some(closer));
                chars.next();
                let close = host.new_span(&closer.to_string());
                let entire = host.new_span("group");
                trees.push(Tree::Group { delimiter, trees: inner, open, close, entire });
            } else if c.is_alphanumeric() || c == '_' {
                let mut name = String::new();
                while let Some(&c) = chars.peek() {
                    if !(c.is_alphanumeric() || c == '_') {
                        break;
                    }
                    name.push(c);
                    chars.next();
                }
                let span = host.new_span(&name);
                trees.push(Tree::Ident { name, raw: false, span });
            } else {
                chars.next();
                let joint = chars.peek().map_or(false, |n| n.is_ascii_punctuation() && !"([{}])".contains(*n));
                let span = host.new_span(&c.to_string());
                trees.push(Tree::Punct { ch: c as u8, joint, span });
            }
        }
        trees
    }
    level(host, &mut text.chars().peekable(), None)
}

// Tokens apart by one space, but after a joint punctuation; groups with their delimiters.
fn show(trees: &[Tree]) -> String {
    let mut out = String::new();
    let mut glued = true;
    for tree in trees {
        if !glued {
            out.push(' ');
        }
        glued = false;
        match tree {
            Tree::Group { delimiter, trees, .. } => {
                let (open, close) = ["()", "{}", "[]", "  "][*delimiter as usize].split_at(1);
                out += &format!("{}{}{}", open, show(trees), close);
            }
            Tree::Punct { ch, joint, .. } => {
                out.push(*ch as char);
                glued = *joint;
            }
            Tree::Ident { name, raw, .. } => out += &format!("{}{}", if *raw { "r#" } else { "" }, name),
            Tree::Literal { kind, hashes, symbol, suffix, .. } => {
                let quotes = "#".repeat(*hashes as usize);
                out += &match kind {
                    4 => format!("\"{}\"", symbol),
                    5 => format!("r{}\"{}\"{}", quotes, symbol, quotes),
                    _ => symbol.clone(),
                };
                out += suffix.as_deref().unwrap_or("");
            }
        }
    }
    out
}

struct Expansion {
    output: Result<Vec<Tree>, String>,
    item: Vec<Tree>,
    leftover_streams: usize,
    live_buffers: isize,
    reserves: usize,
    requests: Vec<Method>,
}

fn expand(entry: &ProcMacroEntry, generation: u32, args: &str, item: &str) -> Expansion {
    let mut host = Host {
        generation: Generation::of(generation).unwrap(),
        counters: entry.counters,
        streams: HashMap::new(),
        spans: HashMap::new(),
        resolved: HashMap::new(),
        requests: Vec::new(),
        errors: Vec::new(),
    };
    let reserves_before = LIBRARY_RESERVES.load(Ordering::Relaxed);
    let (def_site, call_site, mixed_site) =
        (host.new_span("def_site"), host.new_span("call_site"), host.new_span("mixed_site"));
    let args_trees = lex(&mut host, args);
    let item_trees = lex(&mut host, item);
    let (args_stream, item_stream) = (host.new_stream(args_trees), host.new_stream(item_trees.clone()));
    // The input record exactly as long as it is, so that the first longer request must grow the buffer.
    let mut input = Vec::with_capacity(20);
    for word in [def_site, call_site, mixed_site, args_stream, item_stream] {
        input.extend_from_slice(&word.to_le_bytes());
    }
    let config = BridgeConfig {
        input: Buffer::from(input),
        dispatch: Closure { call: dispatch, env: &mut host as *mut Host as *mut c_void },
        force_show_panics: false,
    };
    let result = (entry.run)(config);
    let output = read_result(&mut host, result.bytes());
    drop(result);
    let output = match (output, host.errors.first()) {
        (Ok(_), Some(error)) => Err(format!("the host refused a request: {}", error)),
        (output, _) => output,
    };
    Expansion {
        output,
        item: item_trees,
        leftover_streams: host.streams.len(),
        live_buffers: LIVE_BUFFERS.load(Ordering::Relaxed),
        reserves: LIBRARY_RESERVES.load(Ordering::Relaxed) - reserves_before,
        requests: host.requests,
    }
}

// The result record: `00 00 <stream>`, `00 01` for no output, or a panic with or without its text.
fn read_result(host: &mut Host, bytes: &[u8]) -> Result<Vec<Tree>, String> {
    let mut reader = Reader { bytes };
    let result = if reader.some()? {
        if reader.some()? {
            host.take_stream(&mut reader)
        } else {
            Err("no output stream".to_string())
        }
    } else if reader.some()? {
        Err(format!("panicked: {}", reader.text()?))
    } else {
        Err("panicked without a message".to_string())
    };
    if !reader.bytes.is_empty() {
        return Err(format!("{} bytes after the result", reader.bytes.len()));
    }
    result
}

fn shows(what: &str, got: &str, expected: &str) -> bool {
    println!("{}: {}", what, got);
    if got != expected {
        println!("  expected: {}", expected);
    }
    got == expected
}

// What the host's side of one expansion must look like, whatever its output.
fn tidy(name: &str, expansion: &Expansion) -> bool {
    let mut ok = true;
    if expansion.leftover_streams != 0 {
        println!("{}: {} stream handles left in the host's store", name, expansion.leftover_streams);
        ok = false;
    }
    if expansion.live_buffers != 0 {
        println!("{}: {} of the host's buffers never came back to its drop", name, expansion.live_buffers);
        ok = false;
    }
    if ok {
        println!("{}: the host's store and buffers empty afterwards", name);
    }
    ok
}

fn main() {
    let arguments: Vec<String> = std::env::args().collect();
    if arguments.len() != 4 {
        eprintln!("usage: bridge_driver <dll> <generation> <declarations symbol>");
        std::process::exit(2);
    }
    let generation: u32 = arguments[2].parse().unwrap_or(0);
    if Generation::of(generation).is_none() {
        eprintln!("no wire for generation {}", arguments[2]);
        std::process::exit(2);
    }
    let path = CString::new(arguments[1].as_str()).unwrap();
    let symbol = CString::new(arguments[3].as_str()).unwrap();
    // Never freed, as rustc keeps every procedural-macro library loaded for the life of the process.
    let library = unsafe { LoadLibraryA(path.as_ptr()) };
    if library.is_null() {
        eprintln!("LoadLibraryA({}) failed: error {}", arguments[1], unsafe { GetLastError() });
        std::process::exit(1);
    }
    let decls = unsafe { GetProcAddress(library, symbol.as_ptr()) } as *const ProcMacroDecls;
    if decls.is_null() || unsafe { (*decls).count } != 1 {
        eprintln!("{} exports no declarations table of one entry named {}", arguments[1], arguments[3]);
        std::process::exit(1);
    }
    let entry = unsafe { &*(*decls).entries };
    let name = unsafe { std::slice::from_raw_parts(entry.name, entry.name_len) };
    let mut ok = shows("declares", &String::from_utf8_lossy(name), "corresponds");
    ok &= shows("kind", &entry.kind.to_string(), &ATTRIBUTE_KIND.to_string());

    let example = expand(entry, generation, "Pool_create", "pub fn create() {}");
    match &example.output {
        Ok(trees) => {
            ok &= shows(
                "expands",
                &show(trees),
                "# [doc = \"\"] # [doc = \"This corresponds to [`Pool_create`](https://www.tavrin.org/docs/manmaster/\
                 man3/Pool_create.html).\"] # [doc (alias = \"Pool_create\")] pub fn create () {}",
            );
            // The item after the attributes, tree for tree and span for span as it went in.
            let kept = trees.len() >= example.item.len() && trees[trees.len() - example.item.len()..] == example.item[..];
            ok &= shows("the item's trees and spans kept", &kept.to_string(), "true");
        }
        Err(error) => ok &= shows("expands", error, "an output stream"),
    }
    println!("requests: {:?}", example.requests);
    ok &= tidy("the example", &example);
    ok &= shows("the library grew the host's buffer through its reserve", &(example.reserves > 0).to_string(), "true");

    let refused = expand(entry, generation, "x", "struct S;");
    let shown = match &refused.output {
        Ok(trees) => show(trees),
        Err(error) => error.clone(),
    };
    ok &= shows("reports", &shown, ":: core :: compile_error ! {\"expected `fn`\"}");
    ok &= tidy("the struct", &refused);
    std::process::exit(if ok { 0 } else { 1 });
}
