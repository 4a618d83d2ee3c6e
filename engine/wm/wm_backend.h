// Registers the "windows_media" output (format 10) in the table of output back ends.
#pragma once

void wm_backend_install();
