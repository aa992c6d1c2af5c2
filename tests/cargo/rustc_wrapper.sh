#!/bin/sh
# A trivial RUSTC_WRAPPER, as a compiler cache would be: notes each call in
# $TAVRIN_WRAPPER_LOG, then runs the compiler it is given with its arguments.
printf '%s\n' "$*" >>"${TAVRIN_WRAPPER_LOG:?}"
exec "$@"
