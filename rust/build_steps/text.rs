// Text put together by pushing bytes: the build's messages, commands and generated files. The build
// script is compiled unoptimized for every build of a dependent, where each use of the formatting
// machinery or of an iterator chain is code to generate; these few plain functions are generated once.

// The parts, one after the other.
pub fn concat(parts: &[&str]) -> String {
    let mut length = 0;
    for part in parts {
        length += part.len();
    }
    let mut text = String::with_capacity(length);
    push_all(&mut text, parts);
    text
}

pub fn push_all(text: &mut String, parts: &[&str]) {
    for part in parts {
        text.push_str(part);
    }
}

// The words with `separator` between each two.
pub fn join(words: &[String], separator: &str) -> String {
    let mut text = String::new();
    let mut first = true;
    for word in words {
        if !first {
            text.push_str(separator);
        }
        first = false;
        text.push_str(word);
    }
    text
}

// `text` with each `from` replaced by `to`.
pub fn replaced(text: &str, from: char, to: &str) -> String {
    let mut out = String::with_capacity(text.len());
    for c in text.chars() {
        if c == from {
            out.push_str(to);
        } else {
            out.push(c);
        }
    }
    out
}

// Whether `needle` is in `text`: a byte-wise search, plain to compile, as fast as any over the short
// texts of a build's messages.
pub fn has(text: &str, needle: &str) -> bool {
    find(text, needle).is_some()
}

pub fn find(text: &str, needle: &str) -> Option<usize> {
    let (text, needle) = (text.as_bytes(), needle.as_bytes());
    if needle.len() > text.len() {
        return None;
    }
    let mut at = 0;
    while at + needle.len() <= text.len() {
        if &text[at..at + needle.len()] == needle {
            return Some(at);
        }
        at += 1;
    }
    None
}

// The text before the first `separator` and the text after it.
pub fn split_once<'a>(text: &'a str, separator: &str) -> Option<(&'a str, &'a str)> {
    let at = find(text, separator)?;
    Some((&text[..at], &text[at + separator.len()..]))
}

// The text before the last `separator` (one ASCII byte) and the text after it.
pub fn rsplit_once(text: &str, separator: u8) -> Option<(&str, &str)> {
    let bytes = text.as_bytes();
    let mut at = bytes.len();
    while at > 0 {
        at -= 1;
        if bytes[at] == separator {
            return Some((&text[..at], &text[at + 1..]));
        }
    }
    None
}

// Where the first of these ASCII bytes is, or the end of the text.
pub fn end_at_any(text: &str, separators: &[u8]) -> usize {
    let bytes = text.as_bytes();
    let mut at = 0;
    while at < bytes.len() && !separators.contains(&bytes[at]) {
        at += 1;
    }
    at
}

// Whether any of `needles` is in `text`.
pub fn has_any(text: &str, needles: &[&str]) -> bool {
    for needle in needles {
        if has(text, needle) {
            return true;
        }
    }
    false
}

// The parts as one line of standard output, for cargo (`cargo:` instructions) or for `-vv`. A failed
// write panics, as `println!` does.
pub fn print_line(parts: &[&str]) {
    use std::io::Write;
    let mut line = concat(parts);
    line.push('\n');
    if std::io::stdout().write_all(line.as_bytes()).is_err() {
        panic!("failed printing to stdout");
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn joins_replaces_and_finds() {
        let words = ["a".to_owned(), String::new(), "c".to_owned()];
        assert_eq!(join(&words, ", "), "a, , c");
        assert_eq!(join(&[String::new(), "b".to_owned()], "-"), "-b");
        assert_eq!(join(&[], "-"), "");
        assert_eq!(replaced("a b  c", ' ', "_"), "a_b__c");
        assert_eq!(concat(&["x", "", "yz"]), "xyz");
        for (text, needle, at) in [("abcabd", "abd", Some(3)), ("ab", "abc", None), ("abc", "", Some(0)), ("", "a", None)] {
            assert_eq!(find(text, needle), at, "{needle} in {text}");
        }
        assert!(has_any("ld: undefined reference to x", &["none", "undefined reference"]));
        assert_eq!(split_once("key: value: more", ": "), Some(("key", "value: more")));
        assert_eq!(split_once("no separator", ": "), None);
        assert_eq!(rsplit_once(".name.1234", b'.'), Some((".name", "1234")));
        assert_eq!(rsplit_once("none", b'.'), None);
        assert_eq!(end_at_any("1.95.0-nightly", b".-"), 1);
        assert_eq!(end_at_any("95", b".-"), 2);
    }
}
