# Chart output: score branding, the chart page host and bridge, and the PDF writer.
target_sources(brisola_render PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ChartBridge.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartBridge.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartHTMLPDF.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartHTMLPDF.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartPDFError.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartPDFExporter.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartPDFExporter.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartPageHost.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartPageSchemeHandler.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartPageSchemeHandler.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartTextEditing.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartTextEditing.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartWebViewCoordinator.cpp ${CMAKE_CURRENT_LIST_DIR}/ChartWebViewCoordinator.h
    ${CMAKE_CURRENT_LIST_DIR}/MuseScoreEditorBranding.cpp ${CMAKE_CURRENT_LIST_DIR}/MuseScoreEditorBranding.h)
target_link_libraries(brisola_render PUBLIC
    brisola_chart Qt6::WebEngineCore Qt6::WebEngineQuick Qt6::WebChannel QCoro6::Core
    PkgConfig::QPDF PkgConfig::PUGIXML)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/web ${CMAKE_CURRENT_BINARY_DIR}/web)
