// A module that exists but does not load: it calls a function that no library
// defines, so the dynamic linker refuses it when it binds every symbol at load.
extern "C" void QvTestNoSuchFunction(void);

extern "C" __attribute__((visibility("default"))) void __attribute__((stdcall)) LoadLocalSymbols(void *folder) {
  (void)folder;
  QvTestNoSuchFunction();
}
