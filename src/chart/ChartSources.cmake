# The chart's sources: tempo file and beat grid, chords file and timeline, MSCX reader, chart
# document store, transposition.
target_sources(brisola_chart PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BeatGridBuilder.cpp ${CMAKE_CURRENT_LIST_DIR}/BeatGridBuilder.h
    ${CMAKE_CURRENT_LIST_DIR}/BeatGridError.cpp ${CMAKE_CURRENT_LIST_DIR}/BeatGridError.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartDocumentError.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartDocumentError.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartDocumentStore.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartDocumentStore.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartFileError.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartFileError.h
    ${CMAKE_CURRENT_LIST_DIR}/ChordTimeline.cpp ${CMAKE_CURRENT_LIST_DIR}/ChordTimeline.h
    ${CMAKE_CURRENT_LIST_DIR}/ChordTransposer.cpp ${CMAKE_CURRENT_LIST_DIR}/ChordTransposer.h
    ${CMAKE_CURRENT_LIST_DIR}/ChordsFile.cpp ${CMAKE_CURRENT_LIST_DIR}/ChordsFile.h
    ${CMAKE_CURRENT_LIST_DIR}/DetectedBeatGrid.h
    ${CMAKE_CURRENT_LIST_DIR}/MSCXChartCodec.cpp ${CMAKE_CURRENT_LIST_DIR}/MSCXChartCodec.h
    ${CMAKE_CURRENT_LIST_DIR}/MSCXChartError.cpp ${CMAKE_CURRENT_LIST_DIR}/MSCXChartError.h
    ${CMAKE_CURRENT_LIST_DIR}/MusicKey.cpp ${CMAKE_CURRENT_LIST_DIR}/MusicKey.h
    ${CMAKE_CURRENT_LIST_DIR}/TempoFile.cpp ${CMAKE_CURRENT_LIST_DIR}/TempoFile.h)
target_link_libraries(brisola_chart
    PUBLIC nlohmann_json::nlohmann_json Qt6::Core
    PRIVATE PkgConfig::PUGIXML ICU::uc ICU::i18n)
