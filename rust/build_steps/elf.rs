// Reads what the build needs of a 64-bit little-endian ELF file: a section's bytes and the exported symbols' names.
//
// Every offset and size is checked against the file, so a damaged file is an
// error, never a panic.

use super::object_fields::{u16_at, u32_at, u64_at};

// What a truncated file is called in messages.
const FORMAT: &str = "ELF";

pub struct Elf<'a> {
    bytes: &'a [u8],
    sections: Vec<Section>,
    names: Section,
}

#[derive(Clone, Copy)]
struct Section {
    name: u32,
    kind: u32,
    offset: u64,
    size: u64,
    link: u32,
}

const SHT_DYNSYM: u32 = 11;
const SYMBOL_SIZE: usize = 24;

impl<'a> Elf<'a> {
    pub fn parse(bytes: &'a [u8]) -> Result<Elf<'a>, String> {
        if bytes.get(0..6) != Some(b"\x7fELF\x02\x01") {
            return Err("not a 64-bit little-endian ELF file".to_owned());
        }
        let table = u64_at(bytes, 0x28, FORMAT)? as usize;
        let entry = u16_at(bytes, 0x3a, FORMAT)? as usize;
        let count = u16_at(bytes, 0x3c, FORMAT)? as usize;
        let names_index = u16_at(bytes, 0x3e, FORMAT)? as usize;
        if entry < 64 {
            return Err("ELF section headers too small".to_owned());
        }
        let mut sections = Vec::with_capacity(count);
        for i in 0..count {
            let Some(at) = table.checked_add(i * entry) else { return Err("ELF section headers overflow".to_owned()) };
            sections.push(Section {
                name: u32_at(bytes, at, FORMAT)?,
                kind: u32_at(bytes, at + 4, FORMAT)?,
                offset: u64_at(bytes, at + 0x18, FORMAT)?,
                size: u64_at(bytes, at + 0x20, FORMAT)?,
                link: u32_at(bytes, at + 0x28, FORMAT)?,
            });
        }
        let Some(&names) = sections.get(names_index) else { return Err("ELF section names missing".to_owned()) };
        Ok(Elf { bytes, sections, names })
    }

    pub fn section(&self, name: &str) -> Result<Option<&'a [u8]>, String> {
        for section in &self.sections {
            if self.string(self.names, section.name)? == name.as_bytes() {
                return self.contents(*section).map(Some);
            }
        }
        Ok(None)
    }

    pub fn dynamic_symbol_names(&self) -> Result<Vec<String>, String> {
        let mut out = Vec::new();
        for table in &self.sections {
            if table.kind != SHT_DYNSYM {
                continue;
            }
            let Some(&strings) = self.sections.get(table.link as usize) else {
                return Err("ELF symbol names missing".to_owned());
            };
            let symbols = self.contents(*table)?;
            let mut at = 0;
            while at + SYMBOL_SIZE <= symbols.len() {
                let name = u32_at(symbols, at, FORMAT)?;
                out.push(String::from_utf8_lossy(self.string(strings, name)?).into_owned());
                at += SYMBOL_SIZE;
            }
        }
        Ok(out)
    }

    fn contents(&self, section: Section) -> Result<&'a [u8], String> {
        if section.offset > usize::MAX as u64 {
            return Err("ELF offset too large".to_owned());
        }
        if section.size > usize::MAX as u64 {
            return Err("ELF size too large".to_owned());
        }
        let (start, size) = (section.offset as usize, section.size as usize);
        let Some(end) = start.checked_add(size) else { return Err("ELF section overflows".to_owned()) };
        match self.bytes.get(start..end) {
            Some(contents) => Ok(contents),
            None => Err("ELF section past the end of the file".to_owned()),
        }
    }

    // The NUL-terminated string at `offset` of a string table.
    fn string(&self, table: Section, offset: u32) -> Result<&'a [u8], String> {
        let strings = self.contents(table)?;
        let Some(rest) = strings.get(offset as usize..) else { return Err("ELF name past its table".to_owned()) };
        let mut end = 0;
        while end < rest.len() {
            if rest[end] == 0 {
                return Ok(&rest[..end]);
            }
            end += 1;
        }
        Err("ELF name not terminated".to_owned())
    }
}
