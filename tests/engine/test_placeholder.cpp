/*
 * Exits 1 unless the header's choice limit is 9, the buffer length test_fuzz.cpp hard-codes.
 */
#include "pkmn.h"
int main() { return PKMN_GEN1_MAX_CHOICES == 9 ? 0 : 1; }
