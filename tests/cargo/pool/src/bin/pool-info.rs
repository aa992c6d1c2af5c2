// A binary of the bindings crate that uses the attribute itself too.
use tavrin::corresponds;

#[corresponds(Pool_report)]
fn report(pool: &pool::Pool) -> String {
    format!(
        "pool of {} values, sum {}",
        pool.size(),
        pool::pool_sum(pool)
    )
}

fn main() {
    let mut pool = pool::Pool::create();
    pool.put(40);
    pool.put(2);
    println!("{}", report(&pool));
}
