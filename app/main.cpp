/*
 * Hands the arguments after the program name to app::Main; a standard exception becomes exit
 * status 1.
 */
#include <app/Program.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  try {
    return app::Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vstudio: %s\n", e.what());
    return 1;
  }
}
