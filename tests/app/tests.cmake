# The server program's tests start the built ovsrv (beside tests/ in the
# build tree): under ThreadSanitizer too, where the child halts on a report.
set(OV_ALSO_TSAN_app entry_program_test)
