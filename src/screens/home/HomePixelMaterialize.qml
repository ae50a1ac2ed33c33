pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Brisola.Screens

// Shows its one child condensing out of a cloud of particles as `progress` goes from 0 to 1.
Item {
    id: materialize

    property real progress: 0
    property int seed: 0
    property int particleCount: 0
    default property alias content: holder.data

    readonly property real reveal: Math.max(0, Math.min(1, (materialize.progress - 0.46) / 0.54))

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        opacity: materialize.reveal
        scale: 1.08 - 0.08 * materialize.reveal
        layer.enabled: materialize.reveal > 0 && materialize.reveal < 1
        layer.effect: FastBlur {
            radius: 16 * (1 - materialize.reveal)
        }
    }

    HomeParticleCloud {
        anchors.fill: parent
        anchors.margins: -34
        visible: materialize.progress > 0 && materialize.progress < 1
        progress: materialize.progress
        seed: materialize.seed
        count: materialize.particleCount
    }
}
