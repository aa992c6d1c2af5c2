// Little-endian fields of an object file, read with their bounds checked, for the ELF and PE readers
// alike: a damaged file is an error that names its format, never a panic.

pub fn field<const N: usize>(bytes: &[u8], at: usize, format: &str) -> Result<[u8; N], String> {
    let slice = at.checked_add(N).and_then(|end| bytes.get(at..end)).ok_or_else(|| format!("{format} file truncated"))?;
    Ok(slice.try_into().expect("slice of N bytes"))
}

pub fn u16_at(bytes: &[u8], at: usize, format: &str) -> Result<u16, String> {
    field(bytes, at, format).map(u16::from_le_bytes)
}

pub fn u32_at(bytes: &[u8], at: usize, format: &str) -> Result<u32, String> {
    field(bytes, at, format).map(u32::from_le_bytes)
}

pub fn u64_at(bytes: &[u8], at: usize, format: &str) -> Result<u64, String> {
    field(bytes, at, format).map(u64::from_le_bytes)
}
