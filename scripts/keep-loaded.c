/* Preloaded by scripts/leak-check: libraries stay loaded until the process
 * ends. Graphics drivers unload their own libraries on shutdown; whatever
 * those keep allocated for the life of the process is then reported from
 * an "unknown module", which no suppression can name. Kept loaded, the
 * frames name their library and scripts/lsan.supp applies. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
