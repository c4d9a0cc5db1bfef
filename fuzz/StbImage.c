// stb_image compiled with the fuzz build's flags, in place of Debian's libstb.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
