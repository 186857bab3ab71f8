# The CUDA package's part of its copyright file: its program carries NVIDIA's CUDA runtime
# (src/fit/cuda.cmake links it statically), so the file names that runtime and gives its licence,
# read from the toolkit that built the program.
find_package(CUDAToolkit REQUIRED)
# A toolkit from NVIDIA's installers has EULA.txt at its root; one from NVIDIA's Python wheels
# keeps the runtime's licence in its dist-info folder.
file(GLOB cuda_licence_files
  "${CUDAToolkit_LIBRARY_ROOT}/EULA.txt"
  "${CUDAToolkit_LIBRARY_ROOT}/dist-info/nvidia_cuda_runtime-*/licenses/License.txt")
set(cuda_release "${CUDAToolkit_VERSION_MAJOR}.${CUDAToolkit_VERSION_MINOR}")
if(cuda_licence_files)
  list(GET cuda_licence_files 0 cuda_licence_file)
  file(READ "${cuda_licence_file}" cuda_licence)
  # Debian's copyright format: every line of a licence text indented, an empty line as " .".
  string(REGEX REPLACE "[ \t\r]+\n" "\n" cuda_licence "${cuda_licence}")
  string(STRIP "${cuda_licence}" cuda_licence)
  string(REPLACE "\n" "\n " cuda_licence " ${cuda_licence}")
  string(REPLACE "\n \n" "\n .\n" cuda_licence "${cuda_licence}")
  string(REPLACE "\n \n" "\n .\n" cuda_licence "${cuda_licence}")
else()
  message(WARNING "trevisk: the CUDA toolkit's licence (EULA.txt) was not found under "
    "${CUDAToolkit_LIBRARY_ROOT}; the package's copyright file names it without its text")
  set(cuda_licence " The text is the EULA.txt of the CUDA Toolkit ${cuda_release}, which was not
 found on the machine that built this package; NVIDIA publishes it at
 https://docs.nvidia.com/cuda/eula/")
endif()

set(TREVISK_CUDA_COPYRIGHT "
Files: usr/bin/trevisk
Copyright: 2026 ${TREVISK_AUTHORS}
 NVIDIA Corporation
License: GPL-3+ and NVIDIA-CUDA
Comment: This is the trevisk-cuda package. Besides trevisk's own code (and GLPK's, when
 the build has GLPK), its program holds NVIDIA's CUDA runtime (libcudart_static.a of
 CUDA ${cuda_release}), linked in so that the program starts on machines without a GPU
 driver. That runtime is NVIDIA's, under NVIDIA's licence below, which is not free
 software.
 .
 As trevisk's developers read the two licences, they do not let this package be passed
 on: the GPL asks that a program given to others come with the source of everything
 linked into it, and NVIDIA gives no source for its runtime nor lets it become subject
 to an open source licence (the \"Limitations\" of its licence below). The trevisk
 developers grant no exception. Build and use trevisk-cuda on your own machines; to give
 trevisk to others, give them the trevisk package, built without CUDA, or the source.

License: NVIDIA-CUDA
${cuda_licence}
")
