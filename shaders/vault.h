#pragma once

// Vault-building mode: true while the recording store exists.
bool vaultRecordingActive();
// Writes "shaders.cpp" from the recorded sources and ends the mode.
void writeVaultSource();
