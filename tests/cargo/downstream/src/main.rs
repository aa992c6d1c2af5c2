// Uses the bindings crate only; the attribute runs while that crate compiles.
fn main() {
    let mut values = pool::Pool::create();
    values.put(7);
    println!(
        "downstream sees {} value(s), sum {}",
        values.size(),
        pool::pool_sum(&values)
    );
}
