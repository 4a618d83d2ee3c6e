// Installs the output back ends and processing stages of this build into the engine.
#pragma once

void engine_install_back_ends();
