# Settings every target of ours shares: warnings on, Qt's stricter string and
# container rules, and no deprecated Qt API.
function(vamlor_target_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_compile_definitions(${target} PRIVATE
    QT_NO_FOREACH
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CAST_FROM_BYTEARRAY
    QT_USE_QSTRINGBUILDER
    QT_MESSAGELOGCONTEXT
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
endfunction()

# Collects the sources of one library folder. Platform files end in _win.cpp
# or _linux.cpp and are only built on their own system.
function(vamlor_collect_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.h")
  if(WIN32)
    list(FILTER found EXCLUDE REGEX "_linux\\.cpp$")
  else()
    list(FILTER found EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Build speed. Most of a cold build is the compiler reading the same Qt,
# QCoro and GoogleTest headers again for every source file; a precompiled
# header per group of targets with the same flags reads them once. Tests are
# also compiled in unity batches (several test files in one compiler run).
# Both only change how the files are compiled, never what a test checks; turn
# them off to find a file that does not include what it uses.
option(VAMLOR_PCH "Precompiled headers for the libraries and the tests" ON)
option(VAMLOR_UNITY_TESTS "Compile the test files in unity batches" ON)
set(VAMLOR_UNITY_BATCH_SIZE 8 CACHE STRING "Test files per unity batch")
# The program's libraries and the tools' stand-ins in unity batches too; off
# by default wherever the tests' batches are off, so that a tree configured
# for ccache's sake shares its objects file by file.
option(VAMLOR_UNITY_SRC "Compile the library sources in unity batches" ${VAMLOR_UNITY_TESTS})
set(VAMLOR_UNITY_SRC_BATCH_SIZE 8 CACHE STRING "Library files per unity batch")

# The Qt and QCoro headers of the widget-free libraries.
set(VAMLOR_PCH_CORE_HEADERS
  <algorithm> <functional> <memory> <optional> <stdexcept> <string> <utility> <vector>
  <QByteArray> <QCborArray> <QCborMap> <QCborValue> <QDateTime> <QDir> <QFile> <QFileInfo>
  <QHash> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <QNetworkReply> <QNetworkRequest>
  <QCoro/QCoroTask> <QCoro/QCoroTimer> <QCoro/QCoroSignal> <QCoro/QCoroFuture>)
# The interface library adds the widget headers.
set(VAMLOR_PCH_WIDGET_HEADERS ${VAMLOR_PCH_CORE_HEADERS}
  <QColor> <QFont> <QPainter> <QWidget> <QLabel> <QPushButton> <QLineEdit> <QBoxLayout>
  <QAbstractButton> <QApplication>)

# Gives target a precompiled header of headers, or reuses the one of another
# target (REUSE <target>) whose compile flags are the same. QT_OBJECTS: the
# target's own headers declare Qt objects, so its moc file has code to
# compile with the header.
function(vamlor_precompile target)
  if(NOT VAMLOR_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "QT_OBJECTS" "REUSE" "HEADERS" ${ARGN})
  # A precompiled header that GCC cannot use (the macros differ) would make
  # the build silently slow again: make it an error.
  target_compile_options(${target} PRIVATE -Werror=invalid-pch)
  if(ARG_REUSE)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE})
  else()
    target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
  endif()
  # The moc file of a program, of a test's support or of a stand-in is empty
  # (the Qt objects live in the libraries), yet loading the header into it
  # costs seconds per target.
  if(NOT ARG_QT_OBJECTS)
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Compiles a library's sources in unity batches when VAMLOR_UNITY_SRC is on.
# Names in anonymous namespaces then share a batch with those of the files
# beside it: give file-local helpers names of their own.
function(vamlor_unity_sources target)
  if(VAMLOR_UNITY_SRC)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${VAMLOR_UNITY_SRC_BATCH_SIZE})
  endif()
endfunction()
