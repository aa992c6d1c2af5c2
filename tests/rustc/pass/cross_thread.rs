// Expansions run on a thread of their own when the compiler is asked to; they work the same there.
//@ unstable-features
//@ compile-flags: -Zproc-macro-execution-strategy=cross-thread -Zproc-macro-backtrace
//@ run
use tavrin_macros::corresponds;

#[corresponds(Pool_create)]
fn pool_create(size: usize) -> Vec<u8> {
    vec![0; size]
}

struct Pool(Vec<u8>);
impl Pool {
    #[corresponds(Pool_size)]
    fn size(&self) -> usize {
        self.0.len()
    }
}

macro_rules! generated {
    ($v:vis $name:ident $b:block) => {
        #[corresponds(Pool_generated)]
        $v fn $name() -> u8 $b
    };
}
generated!(pub generated_function { 3 });

fn main() {
    assert_eq!(Pool(pool_create(2)).size(), 2);
    assert_eq!(generated_function(), 3);
}
