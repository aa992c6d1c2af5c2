// Little-endian fields of an object file, read with their bounds checked, for the ELF and PE readers
// alike: a damaged file is an error that names its format, never a panic.

// The `n` bytes at `at`.
pub fn field<'a>(bytes: &'a [u8], at: usize, n: usize, format: &str) -> Result<&'a [u8], String> {
    if at <= bytes.len() && n <= bytes.len() - at {
        return Ok(&bytes[at..at + n]);
    }
    let mut message = String::from(format);
    message.push_str(" file truncated");
    Err(message)
}

fn little_endian(bytes: &[u8], at: usize, n: usize, format: &str) -> Result<u64, String> {
    let field = field(bytes, at, n, format)?;
    let mut value = 0u64;
    let mut i = n;
    while i > 0 {
        i -= 1;
        value = (value << 8) | field[i] as u64;
    }
    Ok(value)
}

pub fn u16_at(bytes: &[u8], at: usize, format: &str) -> Result<u16, String> {
    Ok(little_endian(bytes, at, 2, format)? as u16)
}

pub fn u32_at(bytes: &[u8], at: usize, format: &str) -> Result<u32, String> {
    Ok(little_endian(bytes, at, 4, format)? as u32)
}

pub fn u64_at(bytes: &[u8], at: usize, format: &str) -> Result<u64, String> {
    little_endian(bytes, at, 8, format)
}
