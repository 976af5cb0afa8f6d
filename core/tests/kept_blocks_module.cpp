// A module that allocates and frees one large block, for the kept blocks'
// test of a DLL loaded and unloaded again and again.
#include <cstddef>
#include <cstring>
#include <new>

void* volatile lastBlock;

extern "C" __declspec(dllexport) void churn(size_t bytes) {
  void* block = ::operator new(bytes);
  std::memset(block, 1, bytes);
  lastBlock = block;  // not left out by the compiler
  ::operator delete(block);
}
