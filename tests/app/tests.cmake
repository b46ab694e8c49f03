# The server program's tests start the built ovsrv (beside tests/ in the
# build tree): under ThreadSanitizer too, where the child halts on a report.
# The accept loops' tests run a thread per connection: there too.
set(OV_ALSO_TSAN_app entry_program_test entry_test)
