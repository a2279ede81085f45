// What the portable player supplies itself so that it loads on older C
// libraries (glibc 2.35, the oldest of the desktops it is meant for).
//
// libstdc++'s static archive defines std::random_device in the same object
// as what its locale start-up needs, and that object calls arc4random,
// which glibc has only since 2.36: linked in, it would make the dynamic
// loader refuse the player on a 2.35 system, although nothing in the player
// draws a random device. Defined here, the link takes this one instead of
// the C library's, from the kernel's random source.
#include <sys/random.h>

#include <cstdint>

extern "C" std::uint32_t arc4random(void) {
  std::uint32_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  // getrandom() may be cut short by a signal; it does not fail otherwise
  // for 4 bytes once the kernel's pool is ready.
  while (got < sizeof value) {
    const ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  return value;
}
