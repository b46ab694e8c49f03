# The ThreadSanitizer tree builds this too: it installs, as the executable
# starts, the absence of the layers above the data model.
set(OV_ALSO_TSAN_market absent_services_test)
