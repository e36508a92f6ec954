# The libraries of the Windows cross build. Debian ships them for Linux
# only, so the header-only ones are staged from the installed headers and the
# others are compiled from Debian's source packages, fetched at configure
# time into the build tree (scripts/debian-source); nothing third-party is
# kept in the repository. Each becomes a target under the name the Linux
# build links, so the rest of the build reads the same on both platforms.
set(MERVO_STAGED_INCLUDE "${CMAKE_BINARY_DIR}/staged/include")
set(MERVO_DEBIAN_SOURCES "${CMAKE_BINARY_DIR}/debian-sources")

# Copies /usr/include/<name> beside nothing else, so the cross compiler never
# sees Linux's system headers.
function(mervo_stage_header name)
  if(NOT EXISTS "${MERVO_STAGED_INCLUDE}/${name}")
    file(COPY "/usr/include/${name}" DESTINATION "${MERVO_STAGED_INCLUDE}")
  endif()
endfunction()

function(mervo_debian_source package out_dir)
  set(dir "${MERVO_DEBIAN_SOURCES}/${package}")
  if(NOT EXISTS "${dir}")
    message(STATUS "Fetching the Debian source of ${package}")
    execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/debian-source" "${package}" "${dir}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Could not fetch the Debian source package ${package}")
    endif()
  endif()
  set(${out_dir} "${dir}" PARENT_SCOPE)
endfunction()

find_package(Threads REQUIRED)

mervo_stage_header(nlohmann)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${MERVO_STAGED_INCLUDE}")

mervo_stage_header(fmt)
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE "${MERVO_STAGED_INCLUDE}")
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

# Debian's httplib.h is split for its compiled Linux library; the source
# package has the whole header. Plain HTTP only: the asset server listens on
# loopback, and HTTPS on Windows goes through the system's own client.
mervo_debian_source(cpp-httplib httplib_dir)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE "${httplib_dir}")
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)

mervo_debian_source(utf8proc utf8proc_dir)
add_library(mervo_utf8proc STATIC "${utf8proc_dir}/utf8proc.c")
target_include_directories(mervo_utf8proc SYSTEM PUBLIC "${utf8proc_dir}")
target_compile_definitions(mervo_utf8proc PUBLIC UTF8PROC_STATIC)
target_compile_options(mervo_utf8proc PRIVATE -w)
add_library(PkgConfig::UTF8PROC ALIAS mervo_utf8proc)
