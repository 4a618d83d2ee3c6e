/* A stand-in for the hardware encoder's library without its dispatcher entry. */
int zt_dmp_something_else(void) { return 1; }
