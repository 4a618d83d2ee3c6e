// The AVI back end in the engine: it registers the AVI output (format 9), which also writes the
// intermediate files an "asf" job is made from.
#pragma once

void avi_backend_install();
