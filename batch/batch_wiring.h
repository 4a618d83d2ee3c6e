// Gives the engine, the start checks, the settings model, the event stream and the audio
// path what they read of the batch and of the current item's source adapter.
#pragma once

void batch_install_services();
// Takes them away again (at shut-down and in tests).
void batch_remove_services();
