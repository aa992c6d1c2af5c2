// An integration test: a crate of its own that reaches the attribute through the bindings.
use tavrin::corresponds;

#[corresponds(Pool_twice)]
fn twice(value: u64) -> u64 {
    value * 2
}

#[test]
fn the_public_api_and_a_local_wrapper_work() {
    let mut pool = pool::Pool::create();
    pool.put(twice(21));
    assert_eq!(pool::pool_sum(&pool), 42);
}
