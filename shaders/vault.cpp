#include "vault.h"

bool vaultRecordingActive() { return false; }
void writeVaultSource() {}
