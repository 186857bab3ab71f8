// libisofs's header, with what it needs before it, and the library's start, once per process.
#pragma once

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

// The header uses the types above without including them; without libburn, it declares the
// burn source the image is read from itself.
#define LIBISOFS_WITHOUT_LIBBURN 1
#include <libisofs.h>

// Starts libisofs with its own messages off (trevisk reports every failure itself); before any
// other libisofs call.
void start_image_library();
