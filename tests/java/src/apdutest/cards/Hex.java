package apdutest.cards;

/** Hexadecimal text and bytes, for readable transcripts: "00 A4 04 00" or "00a40400". */
public final class Hex {
    private Hex() {}

    public static byte[] bytes(String text) {
        String digits = text.replaceAll("\\s", "");
        if (digits.length() % 2 != 0) {
            throw new IllegalArgumentException("odd number of digits: " + text);
        }
        byte[] out = new byte[digits.length() / 2];
        for (int i = 0; i < out.length; i++) {
            out[i] = (byte) Integer.parseInt(digits.substring(2 * i, 2 * i + 2), 16);
        }
        return out;
    }

    /** Upper case, no blanks. */
    public static String text(byte[] data) {
        StringBuilder out = new StringBuilder();
        for (byte b : data) {
            out.append(String.format("%02X", b & 0xFF));
        }
        return out.toString();
    }
}
