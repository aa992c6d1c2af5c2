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
            let at = i.checked_mul(entry).and_then(|offset| offset.checked_add(table)).ok_or("ELF section headers overflow")?;
            sections.push(Section {
                name: u32_at(bytes, at, FORMAT)?,
                kind: u32_at(bytes, at + 4, FORMAT)?,
                offset: u64_at(bytes, at + 0x18, FORMAT)?,
                size: u64_at(bytes, at + 0x20, FORMAT)?,
                link: u32_at(bytes, at + 0x28, FORMAT)?,
            });
        }
        let names = *sections.get(names_index).ok_or("ELF section names missing")?;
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
        for table in self.sections.iter().filter(|s| s.kind == SHT_DYNSYM) {
            let strings = *self.sections.get(table.link as usize).ok_or("ELF symbol names missing")?;
            let symbols = self.contents(*table)?;
            for symbol in symbols.chunks_exact(SYMBOL_SIZE) {
                let name = u32_at(symbol, 0, FORMAT)?;
                out.push(String::from_utf8_lossy(self.string(strings, name)?).into_owned());
            }
        }
        Ok(out)
    }

    fn contents(&self, section: Section) -> Result<&'a [u8], String> {
        let start = usize::try_from(section.offset).map_err(|_| "ELF offset too large")?;
        let size = usize::try_from(section.size).map_err(|_| "ELF size too large")?;
        let end = start.checked_add(size).ok_or("ELF section overflows")?;
        self.bytes.get(start..end).ok_or_else(|| "ELF section past the end of the file".to_owned())
    }

    // The NUL-terminated string at `offset` of a string table.
    fn string(&self, table: Section, offset: u32) -> Result<&'a [u8], String> {
        let strings = self.contents(table)?;
        let rest = strings.get(offset as usize..).ok_or("ELF name past its table")?;
        let end = rest.iter().position(|&b| b == 0).ok_or("ELF name not terminated")?;
        Ok(&rest[..end])
    }
}
