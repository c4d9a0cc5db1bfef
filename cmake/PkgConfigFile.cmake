# Run at install time: writes vstudio.pc naming the prefix being installed to
# (DESTDIR aside), absolute and normalised, so the paths a host gets from
# pkg-config are plain ones. Takes VSTUDIO_PC_IN, VSTUDIO_PC_OUT,
# VSTUDIO_PC_LIBDIR, VSTUDIO_PC_INCLUDEDIR and VSTUDIO_PC_VERSION.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE VSTUDIO_PC_PREFIX)
# "/opt/vstudio/" and "/" end in no slash; ${prefix}/lib then has a single one.
string(REGEX REPLACE "/+$" "" VSTUDIO_PC_PREFIX "${VSTUDIO_PC_PREFIX}")
configure_file(${VSTUDIO_PC_IN} ${VSTUDIO_PC_OUT} @ONLY)
