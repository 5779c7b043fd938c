package opencard.core.terminal;

/** A response APDU: the data followed by SW1 SW2; the array is not copied. */
public class ResponseAPDU {
    private final byte[] buffer;

    public ResponseAPDU(byte[] buffer) {
        this.buffer = buffer;
    }

    public byte[] getBuffer() {
        return buffer;
    }
}
