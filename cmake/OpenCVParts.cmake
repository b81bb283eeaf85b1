# The core and imgproc modules of OpenCV from their Debian -dev packages, which ship no CMake
# package file of their own (only the meta package libopencv-dev does).
if(NOT TARGET hbx::opencv)
  find_path(HBX_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
  find_library(HBX_OPENCV_CORE opencv_core REQUIRED)
  find_library(HBX_OPENCV_IMGPROC opencv_imgproc REQUIRED)
  add_library(hbx::opencv INTERFACE IMPORTED GLOBAL)
  target_include_directories(hbx::opencv SYSTEM INTERFACE ${HBX_OPENCV_INCLUDE})
  target_link_libraries(hbx::opencv INTERFACE ${HBX_OPENCV_IMGPROC} ${HBX_OPENCV_CORE})
endif()
