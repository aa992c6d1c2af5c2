// A 64-bit hash of bytes, taken eight bytes at a time: it names the cache entries and the library's copies, and
// proves that an entry holds what this build stored.
//
// cargo builds a build script unoptimized, where a hash that steps byte by
// byte (FNV-1a) costs twice as much as this one over the library and the
// sources. It is no secret and no proof of origin against someone who can
// write the target folder: it tells damaged or foreign bytes from the ones
// that were stored. Each step is a bijection of the state for a given word,
// so inputs of one length that differ in one word always hash apart.
pub struct ContentHash(u64);

// 2^64 divided by the golden ratio: odd, so multiplying by it loses nothing.
const MULTIPLIER: u64 = 0x9e37_79b9_7f4a_7c15;

impl ContentHash {
    pub fn new() -> Self {
        ContentHash(0x243f_6a88_85a3_08d3)
    }

    // One item: its length, then its bytes, so that items never run into
    // each other.
    pub fn item(&mut self, bytes: &[u8]) {
        self.word(bytes.len() as u64);
        let whole = bytes.len() - bytes.len() % 8;
        let mut at = 0;
        while at < whole {
            let b = &bytes[at..at + 8];
            self.word(u64::from_le_bytes([b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]]));
            at += 8;
        }
        let mut last = [0u8; 8];
        last[..bytes.len() - whole].copy_from_slice(&bytes[whole..]);
        self.word(u64::from_le_bytes(last));
    }

    pub fn value(&self) -> u64 {
        self.0
    }

    // Inlined even unoptimized: a call for each word would cost as much as
    // the hash.
    #[inline(always)]
    fn word(&mut self, word: u64) {
        let mixed = (self.0 ^ word).wrapping_mul(MULTIPLIER);
        self.0 = mixed ^ (mixed >> 32);
    }
}

// The hash of one item, as the entries' records and the copies' names write it.
pub fn of(bytes: &[u8]) -> u64 {
    let mut hash = ContentHash::new();
    hash.item(bytes);
    hash.value()
}
