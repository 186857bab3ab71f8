// Marks functions that the CUDA kernel and the host both call; plain inline for g++ alone.
#pragma once

#ifdef __CUDACC__
#define TREVISK_HOST_DEVICE __host__ __device__
#else
#define TREVISK_HOST_DEVICE
#endif
