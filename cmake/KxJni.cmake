# The Java declarations in java/ are the single source of native method names and
# signatures: javac -h turns them into the JNI headers that every definition includes, and
# scripts/jniexports.py derives the 32-bit export names and the export check from them.

find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
get_filename_component(_kx_javac ${Java_JAVAC_EXECUTABLE} REALPATH)
get_filename_component(KX_JDK_HOME ${_kx_javac} DIRECTORY)
get_filename_component(KX_JDK_HOME ${KX_JDK_HOME} DIRECTORY)

# The build's and the tests' JVMs live seconds: the quick compiler alone and the serial collector
# take about half the processor time of the defaults there (measured here: javac 4.4 -> 2.2 s,
# the JUnit runs 13 -> 8 s). KX_JAVA_TOOL_OPTIONS passes them to javac and javadoc.
set(KX_JVM_OPTIONS -XX:TieredStopAtLevel=1 -XX:+UseSerialGC)
list(TRANSFORM KX_JVM_OPTIONS PREPEND "-J" OUTPUT_VARIABLE KX_JAVA_TOOL_OPTIONS)

set(KX_JAVA_CLASSES ${CMAKE_BINARY_DIR}/java/classes)
set(KX_JNI_HEADERS ${CMAKE_BINARY_DIR}/java/include)
file(GLOB_RECURSE KX_JAVA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/kx/*.java)
# The module's declaration, for Java 9 and later, kept where a multi-release jar holds it.
set(KX_MODULE_INFO ${CMAKE_SOURCE_DIR}/java/META-INF/versions/9/module-info.java)
set(KX_HEADER_KXWINDOWS ${KX_JNI_HEADERS}/kx_util_windows_KXWindows.h)
set(KX_HEADER_KXMEDIA ${KX_JNI_HEADERS}/kx_util_kxmedia_KXMediaNative.h)
set(KX_EXPORTS_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/jniexports.py)

# The load check in the same classes (and jar) names each engine ordinal by the native method
# that calls it, from the engine's one list of operations.
include(${CMAKE_SOURCE_DIR}/media/engine.cmake)
set(KX_ENGINE_ORDINALS ${CMAKE_BINARY_DIR}/java/engine-ordinals.properties)
kx_engine_ordinals(${KX_ENGINE_ORDINALS})

# Classes for Java 8 and later, so that the check runs in whatever JVM an application uses;
# the module's declaration for Java 9 and later under META-INF/versions/9/, where a
# multi-release jar holds it (compiled with every source, so that the module is checked whole).
set(_kx_module_classes ${CMAKE_BINARY_DIR}/java/module-classes)
add_custom_command(
  OUTPUT ${KX_HEADER_KXWINDOWS} ${KX_HEADER_KXMEDIA} ${KX_JNI_HEADERS}/kx_native_methods.inc
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KX_JAVA_CLASSES} ${_kx_module_classes}
  COMMAND ${Java_JAVAC_EXECUTABLE} ${KX_JAVA_TOOL_OPTIONS} --release 8 -encoding UTF-8 -Xlint:all -Werror
          -h ${KX_JNI_HEADERS} -d ${KX_JAVA_CLASSES} ${KX_JAVA_SOURCES}
  COMMAND ${Java_JAVAC_EXECUTABLE} ${KX_JAVA_TOOL_OPTIONS} --release 9 -encoding UTF-8 -Xlint:all -Werror
          --module-version ${PROJECT_VERSION} -d ${_kx_module_classes} ${KX_MODULE_INFO} ${KX_JAVA_SOURCES}
  # The module's main class (java -m kx.nativeapi check), which only the jar tool records in the
  # declaration: a module jar of the classes made for that, and its declaration taken back.
  COMMAND ${KX_JDK_HOME}/bin/jar ${KX_JAVA_TOOL_OPTIONS} --create --file ${_kx_module_classes}.jar
          --main-class kx.util.check.Main -C ${_kx_module_classes} .
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_JAVA_CLASSES}/META-INF/versions/9
  COMMAND ${CMAKE_COMMAND} -E chdir ${KX_JAVA_CLASSES}/META-INF/versions/9
          ${KX_JDK_HOME}/bin/jar ${KX_JAVA_TOOL_OPTIONS} --extract --file ${_kx_module_classes}.jar module-info.class
  COMMAND ${CMAKE_COMMAND} -E copy ${KX_ENGINE_ORDINALS} ${KX_JAVA_CLASSES}/kx/util/internal/
  COMMAND ${Python3_EXECUTABLE} ${KX_EXPORTS_SCRIPT} table --header ${KX_HEADER_KXWINDOWS}
          --header ${KX_HEADER_KXMEDIA} --out ${KX_JNI_HEADERS}/kx_native_methods.inc
  DEPENDS ${KX_JAVA_SOURCES} ${KX_MODULE_INFO} ${KX_EXPORTS_SCRIPT} ${KX_ENGINE_ORDINALS}
  COMMENT "Java declarations -> JNI headers"
  VERBATIM)
add_custom_target(kx_java_declarations DEPENDS ${KX_HEADER_KXWINDOWS} ${KX_HEADER_KXMEDIA})

# The API documentation as the artifact ships it: the packages applications program against
# (the load check is a command, not an API), every doclint check an error, no date in the
# pages, so that the same sources give the same bytes.
set(KX_JAVADOC ${CMAKE_BINARY_DIR}/java/javadoc)
set(KX_JAVADOC_STAMP ${CMAKE_BINARY_DIR}/java/javadoc.stamp)
add_custom_command(
  OUTPUT ${KX_JAVADOC_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KX_JAVADOC}
  COMMAND ${KX_JDK_HOME}/bin/javadoc ${KX_JAVA_TOOL_OPTIONS} -quiet -Xdoclint:all -Werror -notimestamp -encoding UTF-8
          -d ${KX_JAVADOC}
          -sourcepath ${CMAKE_SOURCE_DIR}/java -overview ${CMAKE_SOURCE_DIR}/java/overview.html
          -subpackages kx.util.windows:kx.util.kxmedia:kx.util.load
          -windowtitle "KX native libraries ${PROJECT_VERSION}" -doctitle "KX native libraries ${PROJECT_VERSION}"
  COMMAND ${CMAKE_COMMAND} -E touch ${KX_JAVADOC_STAMP}
  DEPENDS ${KX_JAVA_SOURCES} ${CMAKE_SOURCE_DIR}/java/overview.html
  COMMENT "Javadoc"
  VERBATIM)
add_custom_target(kx_javadoc DEPENDS ${KX_JAVADOC_STAMP})

# Everything that includes jni.h or a generated header links this.
add_library(kx_jni_headers INTERFACE)
add_dependencies(kx_jni_headers kx_java_declarations)
if(WIN32)
  target_include_directories(kx_jni_headers INTERFACE ${CMAKE_SOURCE_DIR}/cmake/windows-jni)
else()
  target_include_directories(kx_jni_headers INTERFACE ${KX_JDK_HOME}/include/linux)
endif()
target_include_directories(kx_jni_headers INTERFACE ${KX_JNI_HEADERS} ${KX_JDK_HOME}/include)

if(WIN32)
  # The commit's time, for the tools that write a date into the DLLs: looked up on every build
  # (the commit changes without a new configure), rewritten only when it changes.
  set(KX_SOURCE_DATE ${CMAKE_BINARY_DIR}/source-date-epoch)
  set(KX_WITH_SOURCE_DATE sh ${CMAKE_SOURCE_DIR}/cmake/with-source-date.sh ${KX_SOURCE_DATE})
  add_custom_target(kx_source_date
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DOUT=${KX_SOURCE_DATE} -P ${CMAKE_SOURCE_DIR}/cmake/source-date.cmake
    BYPRODUCTS ${KX_SOURCE_DATE}
    VERBATIM)
endif()

# kx_jni_library(<name> HEADER <generated header> SOURCES ... [LIBRARIES ...]
#                [IMPORTS_BY_ORDINAL <dll>...] [REQUIRE_ALL_EXPORTS])
# Builds <name> as a JNI library from an object library <name>_objects (which tests may link
# directly), exports exactly the native methods that the objects define, and registers the
# export check against the declarations (which also requires that the DLL imports only
# Windows' own DLLs, plus IMPORTS_BY_ORDINAL ones by ordinal only). On Windows the DLL is
# the one that ships, in every build: optimised, stripped, its debug information in a file
# beside it, its VERSIONINFO carrying the project's version; a check test says so.
function(kx_jni_library name)
  cmake_parse_arguments(ARG "REQUIRE_ALL_EXPORTS" "HEADER;DESCRIPTION" "SOURCES;LIBRARIES;IMPORTS_BY_ORDINAL" ${ARGN})
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name}_objects PUBLIC kx_jni_headers ${ARG_LIBRARIES})
  target_include_directories(${name}_objects PUBLIC ${CMAKE_SOURCE_DIR})

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  # Object libraries hand their objects only to targets that link them directly: list in
  # LIBRARIES every object library whose code the DLL holds.
  target_link_libraries(${name} PRIVATE ${name}_objects ${ARG_LIBRARIES})
  # Read by the tests that require every declared method once the lead says so.
  set_target_properties(${name} PROPERTIES KX_REQUIRE_ALL_EXPORTS "${ARG_REQUIRE_ALL_EXPORTS}")
  if(NOT WIN32)
    return()
  endif()

  # The DLL as it ships: stripped, its debug information in <name>.dll.debug beside it, which
  # the DLL names through its debug link so that a debugger or a crash dump reader finds it.
  # objcopy stamps the PE header with today's date unless given the commit's; the linker is
  # given it too, and writes no time of its own (--no-insert-timestamp, for every target).
  add_dependencies(${name} kx_source_date)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${KX_SOURCE_DATE})
  set_target_properties(${name} PROPERTIES CXX_LINKER_LAUNCHER "${KX_WITH_SOURCE_DATE}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${KX_WITH_SOURCE_DATE} ${KX_MINGW_TRIPLE}-objcopy --only-keep-debug $<TARGET_FILE:${name}>
            $<TARGET_FILE:${name}>.debug
    COMMAND ${KX_WITH_SOURCE_DATE} ${KX_MINGW_TRIPLE}-objcopy --strip-all
            --add-gnu-debuglink=$<TARGET_FILE:${name}>.debug $<TARGET_FILE:${name}>
    VERBATIM)

  set(KX_VERSION_NAME ${name})
  set(KX_VERSION_DESCRIPTION "${ARG_DESCRIPTION}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc @ONLY)
  target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)

  if(KX_ARCH STREQUAL "x86")
    # The 32-bit JVM looks up "_Java_..._name@N": the .def renames each defined method to that.
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    add_custom_command(
      OUTPUT ${def}
      COMMAND ${Python3_EXECUTABLE} ${KX_EXPORTS_SCRIPT} def --header ${ARG_HEADER}
              --nm ${KX_MINGW_TRIPLE}-nm --library ${name}.dll --out ${def}
              $<TARGET_OBJECTS:${name}_objects>
      DEPENDS ${name}_objects $<TARGET_OBJECTS:${name}_objects> ${KX_EXPORTS_SCRIPT}
      COMMAND_EXPAND_LISTS VERBATIM)
    add_custom_target(${name}_def DEPENDS ${def})
    add_dependencies(${name} ${name}_def)
    target_link_options(${name} PRIVATE ${def})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${def})
  endif()

  if(KX_TESTS)
    set(require "")
    if(ARG_REQUIRE_ALL_EXPORTS)
      set(require --require-all)
    endif()
    foreach(dll IN LISTS ARG_IMPORTS_BY_ORDINAL)
      list(APPEND require --by-ordinal ${dll})
    endforeach()
    add_test(NAME ${name}.exports
      COMMAND ${Python3_EXECUTABLE} ${KX_EXPORTS_SCRIPT} check --target ${KX_ARCH}
              --header ${ARG_HEADER} --objdump ${KX_MINGW_TRIPLE}-objdump --dll $<TARGET_FILE:${name}> ${require}
              --nm ${KX_MINGW_TRIPLE}-nm $<TARGET_OBJECTS:${name}_objects>
      COMMAND_EXPAND_LISTS)
    add_test(NAME ${name}.shipped
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/shipcheck.py --objdump ${KX_MINGW_TRIPLE}-objdump
              --dll $<TARGET_FILE:${name}> --version ${PROJECT_VERSION})
  endif()
endfunction()
