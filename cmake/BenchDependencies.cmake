# Every outside dependency of the build, looked up once here. A missing one stops the configure
# step with the Debian package that brings it; `bash scripts/install-deps` installs them all.
# Components link the targets found here (Qt6::*, PkgConfig::*, GTest::*, benchmark::benchmark)
# and look nothing up themselves.

function(bench_missing what packages)
  message(FATAL_ERROR "${what} not found: install the Debian package(s) ${packages} "
                      "(bash scripts/install-deps installs everything the build needs)")
endfunction()

find_package(Threads QUIET)
if(NOT Threads_FOUND)
  bench_missing("POSIX threads" "build-essential")
endif()

find_package(PkgConfig QUIET)
if(NOT PkgConfig_FOUND)
  bench_missing("pkg-config" "pkg-config")
endif()

# <prefix> <pkg-config module> <Debian package>: an imported target PkgConfig::<prefix>.
function(bench_pkg_module prefix module package)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${prefix}_FOUND)
    bench_missing("${module} (pkg-config)" "${package}")
  endif()
endfunction()
bench_pkg_module(FFTW3 fftw3 libfftw3-dev)
# FFTW's threads library (large transforms on a few threads), shipped beside it.
find_library(FFTW3_THREADS_LIBRARY fftw3_threads)
if(NOT FFTW3_THREADS_LIBRARY)
  bench_missing("libfftw3_threads" "libfftw3-dev")
endif()
add_library(FFTW3::threads UNKNOWN IMPORTED GLOBAL)
set_target_properties(FFTW3::threads PROPERTIES IMPORTED_LOCATION ${FFTW3_THREADS_LIBRARY})
bench_pkg_module(XLSXWRITER xlsxwriter libxlsxwriter-dev)
bench_pkg_module(MINIZIP minizip libminizip-dev)
bench_pkg_module(FREEXL freexl libfreexl-dev)

# Qt 6: the modules every Qt component may ask for, each with the package that brings it.
set(bench_qt_modules Core Gui Widgets Test UiTools)
set(bench_qt_package_Core qt6-base-dev)
set(bench_qt_package_Gui qt6-base-dev)
set(bench_qt_package_Widgets "qt6-base-dev libgl-dev")
set(bench_qt_package_Test qt6-base-dev)
set(bench_qt_package_UiTools "qt6-tools-dev libqt6uitools6")
find_package(Qt6 QUIET COMPONENTS ${bench_qt_modules})
foreach(module IN LISTS bench_qt_modules)
  if(NOT Qt6${module}_FOUND)
    bench_missing("Qt 6 ${module}" "${bench_qt_package_${module}}")
  endif()
endforeach()

find_package(GTest QUIET)
if(NOT GTest_FOUND OR NOT TARGET GTest::gmock)
  bench_missing("GoogleTest and GoogleMock" "libgtest-dev libgmock-dev")
endif()

if(BENCH_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    bench_missing("Google Benchmark" "libbenchmark-dev")
  endif()
endif()
