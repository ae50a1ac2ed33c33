# Every outside library is found once here, so all areas and tests see the same imported targets.
# scripts/install-deps installs the Debian packages behind them.
find_package(Qt6 6.4 REQUIRED COMPONENTS
    Core Gui Network Concurrent Qml Quick QuickControls2 QuickTest Test Svg
    WebEngineQuick WebChannel Multimedia DBus)
qt_standard_project_setup()
find_package(QCoro6 REQUIRED COMPONENTS Core Network Qml)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Qt6Keychain REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET GLOBAL pugixml)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswresample libavutil)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET GLOBAL rubberband)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET GLOBAL libarchive)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET GLOBAL libqpdf)
pkg_check_modules(POPPLER_QT6 REQUIRED IMPORTED_TARGET GLOBAL poppler-qt6)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET GLOBAL libpulse)
pkg_check_modules(DBUS1 REQUIRED IMPORTED_TARGET GLOBAL dbus-1)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET GLOBAL fftw3f)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET GLOBAL gstreamer-1.0)

find_program(XVFB_RUN xvfb-run)
