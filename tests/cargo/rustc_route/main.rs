// A downstream crate of the rustc-built bindings crate.
fn main() {
    println!("opened a pool of {}", mycrate::pool_open(5));
}
