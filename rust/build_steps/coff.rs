// Reads what the build and its checks need of a 64-bit PE image (a Windows DLL): a section's bytes and
// flags, the exported names, and the DLLs it imports from.
//
// Every offset and size is checked against the file, so a damaged file is an error, never a panic.

use super::object_fields::{field, u16_at, u32_at};

// What a truncated file is called in messages.
const FORMAT: &str = "PE";

pub struct Coff<'a> {
    bytes: &'a [u8],
    sections: Vec<Section>,
    export_table: Directory,
    import_table: Directory,
}

#[derive(Clone)]
pub struct Section {
    pub name: String,
    // IMAGE_SCN_* bits: what the section holds and how it is mapped.
    pub flags: u32,
    virtual_size: u32,
    virtual_address: u32,
    raw_size: u32,
    raw_offset: u32,
}

#[derive(Clone, Copy)]
struct Directory {
    address: u32,
    size: u32,
}

const PE32_PLUS: u16 = 0x20b;
const SECTION_HEADER_SIZE: usize = 40;
const SYMBOL_SIZE: usize = 18;
const IMPORT_DESCRIPTOR_SIZE: usize = 20;

impl<'a> Coff<'a> {
    pub fn parse(bytes: &'a [u8]) -> Result<Coff<'a>, String> {
        if bytes.get(0..2) != Some(b"MZ") {
            return Err("not a PE image (no MZ header)".to_owned());
        }
        let pe = u32_at(bytes, 0x3c, FORMAT)? as usize;
        if bytes.get(pe..pe + 4) != Some(b"PE\0\0") {
            return Err("not a PE image (no PE signature)".to_owned());
        }
        let header = pe + 4;
        let count = u16_at(bytes, header + 2, FORMAT)? as usize;
        let symbol_table = u32_at(bytes, header + 8, FORMAT)? as usize;
        let symbol_count = u32_at(bytes, header + 12, FORMAT)? as usize;
        let optional_size = u16_at(bytes, header + 16, FORMAT)? as usize;
        let optional = header + 20;
        if u16_at(bytes, optional, FORMAT)? != PE32_PLUS {
            return Err("not a 64-bit PE image".to_owned());
        }
        let directory_count = u32_at(bytes, optional + 108, FORMAT)? as usize;
        let directory = |index: usize| -> Result<Directory, String> {
            if index >= directory_count {
                return Ok(Directory { address: 0, size: 0 });
            }
            let at = optional + 112 + index * 8;
            Ok(Directory { address: u32_at(bytes, at, FORMAT)?, size: u32_at(bytes, at + 4, FORMAT)? })
        };
        let (export_table, import_table) = (directory(0)?, directory(1)?);
        // Names longer than eight bytes are `/<offset>` into the string table after the symbols.
        let strings = symbol_table.checked_add(symbol_count.checked_mul(SYMBOL_SIZE).ok_or("PE symbols overflow")?);
        let table = optional.checked_add(optional_size).ok_or("PE headers overflow")?;
        let mut sections = Vec::with_capacity(count);
        for i in 0..count {
            let at = table + i * SECTION_HEADER_SIZE;
            let raw_name = field(bytes, at, 8, FORMAT)?;
            let short = &raw_name[..raw_name.iter().position(|&b| b == 0).unwrap_or(8)];
            let name = match (short.strip_prefix(b"/"), strings) {
                (Some(digits), Some(strings)) if symbol_table != 0 => {
                    let offset: usize = std::str::from_utf8(digits)
                        .ok()
                        .and_then(|d| d.parse().ok())
                        .ok_or("PE section name offset unreadable")?;
                    c_string(bytes, strings.checked_add(offset).ok_or("PE section name overflows")?)?
                }
                _ => short,
            };
            sections.push(Section {
                name: String::from_utf8_lossy(name).into_owned(),
                virtual_size: u32_at(bytes, at + 8, FORMAT)?,
                virtual_address: u32_at(bytes, at + 12, FORMAT)?,
                raw_size: u32_at(bytes, at + 16, FORMAT)?,
                raw_offset: u32_at(bytes, at + 20, FORMAT)?,
                flags: u32_at(bytes, at + 36, FORMAT)?,
            });
        }
        Ok(Coff { bytes, sections, export_table, import_table })
    }

    pub fn sections(&self) -> &[Section] {
        &self.sections
    }

    // A section's bytes as loaded: its virtual size, not the file alignment's padding.
    pub fn section(&self, name: &str) -> Result<Option<&'a [u8]>, String> {
        match self.sections.iter().find(|s| s.name == name) {
            Some(section) => {
                let size = section.virtual_size.min(section.raw_size) as usize;
                let start = section.raw_offset as usize;
                let end = start.checked_add(size).ok_or("PE section overflows")?;
                self.bytes.get(start..end).map(Some).ok_or_else(|| "PE section past the end of the file".to_owned())
            }
            None => Ok(None),
        }
    }

    pub fn exported_names(&self) -> Result<Vec<String>, String> {
        if self.export_table.address == 0 {
            return Ok(Vec::new());
        }
        let table = self.offset_of(self.export_table.address)?;
        let count = u32_at(self.bytes, table + 24, FORMAT)? as usize;
        let names = self.offset_of(u32_at(self.bytes, table + 32, FORMAT)?)?;
        let mut out = Vec::with_capacity(count.min(1 << 16));
        for i in 0..count {
            let name = self.offset_of(u32_at(self.bytes, names + i * 4, FORMAT)?)?;
            out.push(String::from_utf8_lossy(c_string(self.bytes, name)?).into_owned());
        }
        Ok(out)
    }

    // The DLLs named by the import table, as written there.
    pub fn imported_dlls(&self) -> Result<Vec<String>, String> {
        if self.import_table.address == 0 {
            return Ok(Vec::new());
        }
        let table = self.offset_of(self.import_table.address)?;
        let limit = (self.import_table.size as usize / IMPORT_DESCRIPTOR_SIZE).max(1);
        let mut out = Vec::new();
        for i in 0..limit {
            let descriptor = table + i * IMPORT_DESCRIPTOR_SIZE;
            let name = u32_at(self.bytes, descriptor + 12, FORMAT)?;
            if name == 0 {
                break;
            }
            out.push(String::from_utf8_lossy(c_string(self.bytes, self.offset_of(name)?)?).into_owned());
        }
        Ok(out)
    }

    // The file offset of a loaded address, through the section that holds it.
    fn offset_of(&self, address: u32) -> Result<usize, String> {
        let section = self
            .sections
            .iter()
            .find(|s| address >= s.virtual_address && address - s.virtual_address < s.raw_size.max(s.virtual_size))
            .ok_or_else(|| format!("PE address 0x{address:x} lies in no section"))?;
        Ok(section.raw_offset as usize + (address - section.virtual_address) as usize)
    }
}

fn c_string(bytes: &[u8], at: usize) -> Result<&[u8], String> {
    let rest = bytes.get(at..).ok_or("PE name past the end of the file")?;
    let end = rest.iter().position(|&b| b == 0).ok_or("PE name not terminated")?;
    Ok(&rest[..end])
}

#[cfg(test)]
mod tests {
    use super::Coff;

    // A PE32+ image of two sections: `.rustc` (payload, virtual size 5 of a raw 8) and `.edata`, which
    // holds an export directory of `names` and an import directory naming `dll`.
    fn image(names: &[&str], dll: &str) -> Vec<u8> {
        let (pe, optional_size, sections_at) = (0x40usize, 240usize, 0x40 + 24 + 240);
        let (rustc_raw, edata_raw, edata_address) = (0x200usize, 0x208usize, 0x2000u32);
        let mut edata = vec![0u8; 40 + 8 * names.len()];
        let names_array = 40;
        let mut strings = Vec::new();
        for (i, name) in names.iter().enumerate() {
            let at = edata.len() + strings.len();
            edata[names_array + 4 * i..names_array + 4 * i + 4].copy_from_slice(&(edata_address + at as u32).to_le_bytes());
            strings.extend_from_slice(name.as_bytes());
            strings.push(0);
        }
        edata[24..28].copy_from_slice(&(names.len() as u32).to_le_bytes());
        edata[32..36].copy_from_slice(&(edata_address + names_array as u32).to_le_bytes());
        edata.extend_from_slice(&strings);
        let imports = edata.len();
        edata.extend_from_slice(&[0u8; 40]);
        let dll_name = edata.len() as u32;
        edata[imports + 12..imports + 16].copy_from_slice(&(edata_address + dll_name).to_le_bytes());
        edata.extend_from_slice(dll.as_bytes());
        edata.push(0);

        let mut bytes = vec![0u8; edata_raw + edata.len()];
        bytes[0..2].copy_from_slice(b"MZ");
        bytes[0x3c..0x40].copy_from_slice(&(pe as u32).to_le_bytes());
        bytes[pe..pe + 4].copy_from_slice(b"PE\0\0");
        bytes[pe + 6..pe + 8].copy_from_slice(&2u16.to_le_bytes());
        bytes[pe + 20..pe + 22].copy_from_slice(&(optional_size as u16).to_le_bytes());
        let optional = pe + 24;
        bytes[optional..optional + 2].copy_from_slice(&0x20bu16.to_le_bytes());
        bytes[optional + 108..optional + 112].copy_from_slice(&16u32.to_le_bytes());
        bytes[optional + 112..optional + 116].copy_from_slice(&edata_address.to_le_bytes());
        bytes[optional + 116..optional + 120].copy_from_slice(&40u32.to_le_bytes());
        bytes[optional + 120..optional + 124].copy_from_slice(&(edata_address + imports as u32).to_le_bytes());
        bytes[optional + 124..optional + 128].copy_from_slice(&40u32.to_le_bytes());
        let section = |bytes: &mut Vec<u8>, i: usize, name: &[u8], size: u32, address: u32, raw: usize, flags: u32| {
            let at = sections_at + 40 * i;
            bytes[at..at + name.len()].copy_from_slice(name);
            bytes[at + 8..at + 12].copy_from_slice(&size.to_le_bytes());
            bytes[at + 12..at + 16].copy_from_slice(&address.to_le_bytes());
            bytes[at + 16..at + 20].copy_from_slice(&8u32.max(size).to_le_bytes());
            bytes[at + 20..at + 24].copy_from_slice(&(raw as u32).to_le_bytes());
            bytes[at + 36..at + 40].copy_from_slice(&flags.to_le_bytes());
        };
        section(&mut bytes, 0, b".rustc", 5, 0x1000, rustc_raw, 0x4000_0040);
        section(&mut bytes, 1, b".edata", edata.len() as u32, edata_address, edata_raw, 0x4000_0040);
        bytes[rustc_raw..rustc_raw + 8].copy_from_slice(b"rust\0pad");
        bytes[edata_raw..].copy_from_slice(&edata);
        bytes
    }

    #[test]
    fn reads_a_section_by_its_loaded_size_the_exports_and_the_imports() {
        let bytes = image(&["first", "second_name"], "KERNEL32.dll");
        let coff = Coff::parse(&bytes).expect("a PE image");
        assert_eq!(coff.section(".rustc").unwrap(), Some(&b"rust\0"[..]));
        assert_eq!(coff.sections()[0].flags, 0x4000_0040);
        assert_eq!(coff.section(".absent").unwrap(), None);
        assert_eq!(coff.exported_names().unwrap(), ["first", "second_name"]);
        assert_eq!(coff.imported_dlls().unwrap(), ["KERNEL32.dll"]);
    }

    // Every prefix of the image is an error or a reading, never a panic.
    #[test]
    fn a_damaged_image_is_an_error() {
        let bytes = image(&["first"], "msvcrt.dll");
        for end in 0..bytes.len() {
            if let Ok(coff) = Coff::parse(&bytes[..end]) {
                let _ = (coff.section(".rustc"), coff.exported_names(), coff.imported_dlls());
            }
        }
        assert!(Coff::parse(b"\x7fELF\x02\x01").is_err());
    }
}
