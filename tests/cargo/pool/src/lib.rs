//! Bindings to a pool of values, written against the attribute as a cargo user writes them.
use tavrin::corresponds;

/// A pool of values.
#[derive(Debug, Default)]
pub struct Pool {
    values: Vec<u64>,
}

impl Pool {
    /// Creates an empty pool.
    ///
    /// ```
    /// let pool = pool::Pool::create();
    /// assert_eq!(pool.size(), 0);
    /// ```
    #[corresponds(Pool_create)]
    pub fn create() -> Pool {
        Pool::default()
    }

    /// Appends a value.
    #[corresponds(Pool_put)]
    pub fn put(&mut self, value: u64) {
        self.values.push(value);
    }

    /// The number of values.
    #[corresponds(Pool_size)]
    pub fn size(&self) -> usize {
        self.values.len()
    }
}

/// The sum of the values of `pool`.
#[corresponds(Pool_sum)]
pub fn pool_sum(pool: &Pool) -> u64 {
    pool.values.iter().sum()
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn put_values_are_counted_and_summed() {
        let mut pool = Pool::create();
        pool.put(2);
        pool.put(40);
        assert_eq!(pool.size(), 2);
        assert_eq!(pool_sum(&pool), 42);
    }
}
