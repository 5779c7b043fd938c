package apdutest.pcsc;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.Writer;
import java.net.StandardProtocolFamily;
import java.net.UnixDomainSocketAddress;
import java.nio.channels.Channels;
import java.nio.channels.SocketChannel;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * The control socket of the card emulator (tests/cards/emulator) that serves the virtual
 * reader: it swaps the card in a slot, has a card answer chosen commands with chosen bytes or
 * want an Le on a SELECT, and reports the commands a card received. The socket's path is the
 * system property apdutest.pcsc.control, set by the runner that started the emulator and
 * pcscd.
 */
final class EmulatorControl implements AutoCloseable {
    private final SocketChannel channel;
    private final BufferedReader in;
    private final Writer out;

    private EmulatorControl(SocketChannel channel) {
        this.channel = channel;
        this.in = new BufferedReader(Channels.newReader(channel, StandardCharsets.US_ASCII));
        this.out = Channels.newWriter(channel, StandardCharsets.US_ASCII);
    }

    static EmulatorControl connect() throws IOException {
        String path = System.getProperty("apdutest.pcsc.control");
        if (path == null) {
            throw new IllegalStateException("no card emulator: apdutest.pcsc.control is not set");
        }
        SocketChannel channel = SocketChannel.open(StandardProtocolFamily.UNIX);
        channel.connect(UnixDomainSocketAddress.of(path));
        return new EmulatorControl(channel);
    }

    private String request(String line) throws IOException {
        out.write(line + "\n");
        out.flush();
        String answer = in.readLine();
        if (answer == null || !(answer.equals("ok") || answer.startsWith("ok "))) {
            throw new IOException("emulator refused \"" + line + "\": " + answer);
        }
        return answer;
    }

    /** A fresh card of the family in the slot, in place of the card there. */
    synchronized void insert(int slot, String family) throws IOException {
        request("insert " + slot + " " + family);
    }

    /** The slot's card answers exactly this command with exactly these bytes from now on. */
    synchronized void answer(int slot, String commandHex, String answerHex)
            throws IOException {
        request("answer " + slot + " " + commandHex + " " + answerHex);
    }

    /** The slot's card answers a SELECT of the AID without Le with 6C and the Le it wants. */
    synchronized void wantLeOnSelect(int slot, String aidHex, int le) throws IOException {
        request(String.format("want-le %d %s %02X", slot, aidHex, le));
    }

    /** The commands the slot's card received since the last call, in upper-case hex. */
    synchronized List<String> transcript(int slot) throws IOException {
        String answer = request("transcript " + slot);
        int count = Integer.parseInt(answer.substring(3));
        List<String> commands = new ArrayList<>(count);
        for (int i = 0; i < count; i++) {
            commands.add(in.readLine());
        }
        return commands;
    }

    @Override
    public synchronized void close() throws IOException {
        channel.close();
    }
}
