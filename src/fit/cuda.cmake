# CUDA build of fit_kernel: every GPU generation the toolkit compiles for, at most 32 registers
# per thread, and the static CUDA runtime so the binary starts on machines without a GPU driver.

# Real code for each architecture nvcc lists, plus PTX of the newest for GPUs that come later.
execute_process(COMMAND ${CMAKE_CUDA_COMPILER} --list-gpu-arch
  OUTPUT_VARIABLE trevisk_gpu_arch_text RESULT_VARIABLE trevisk_gpu_arch_status ERROR_QUIET)
string(REGEX MATCHALL "compute_[0-9]+" trevisk_gpu_arch_names "${trevisk_gpu_arch_text}")
set(trevisk_cuda_architectures)
set(trevisk_gpu_arch_numbers)
foreach(arch_name ${trevisk_gpu_arch_names})
  string(REPLACE "compute_" "" arch_number ${arch_name})
  list(APPEND trevisk_gpu_arch_numbers ${arch_number})
endforeach()
if(trevisk_gpu_arch_status EQUAL 0 AND trevisk_gpu_arch_numbers)
  list(SORT trevisk_gpu_arch_numbers COMPARE NATURAL)
  foreach(arch_number ${trevisk_gpu_arch_numbers})
    list(APPEND trevisk_cuda_architectures ${arch_number}-real)
  endforeach()
  list(GET trevisk_gpu_arch_numbers -1 newest_arch)
  list(APPEND trevisk_cuda_architectures ${newest_arch}-virtual)
else()
  set(trevisk_cuda_architectures all-major)
endif()
message(STATUS "trevisk: CUDA architectures ${trevisk_cuda_architectures}")

set_target_properties(trevisk_core PROPERTIES
  CUDA_ARCHITECTURES "${trevisk_cuda_architectures}"
  CUDA_RUNTIME_LIBRARY Static)
# 32 registers per thread lets a multiprocessor keep the most blocks of 128 threads resident;
# scripts/check_kernel_registers.sh reads the compiled kernel's register count back.
target_compile_options(trevisk_core PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:-maxrregcount=32>)
target_compile_options(trevisk_core PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:--resource-usage>)
set_property(TARGET trevisk_core PROPERTY
  CUDA_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/record_resource_usage.sh)
