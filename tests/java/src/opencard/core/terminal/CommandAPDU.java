package opencard.core.terminal;

/** A command APDU: the bytes as given, whatever their form; the array is not copied. */
public class CommandAPDU {
    private final byte[] buffer;

    public CommandAPDU(byte[] buffer) {
        this.buffer = buffer;
    }

    public byte[] getBuffer() {
        return buffer;
    }
}
