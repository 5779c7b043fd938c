package apdutest.cards;

import java.nio.ByteBuffer;
import java.util.Arrays;
import javax.smartcardio.Card;
import javax.smartcardio.CardException;
import opencard.core.service.CardChannel;
import opencard.core.service.CardService;
import opencard.core.service.CardServiceException;
import opencard.core.service.SmartCard;
import opencard.core.terminal.CardID;
import opencard.core.terminal.CommandAPDU;
import opencard.core.terminal.ResponseAPDU;

/**
 * An OpenCard Framework card service over a javax.smartcardio card, such as one in a PC/SC
 * reader: every command goes to the card's basic channel as the bytes the command object
 * holds, unchanged, whatever their form; the card identifier carries the card's ATR.
 */
public class SmartcardioCardService extends CardService {
    /** The longest answer: an extended Le of 65536 bytes and the status word. */
    private static final int LONGEST_ANSWER = 65538;

    private final Card card;
    private final CardChannel channel = new Channel();

    public SmartcardioCardService(Card card) {
        this.card = card;
    }

    @Override
    public CardChannel getCardChannel() {
        return channel;
    }

    @Override
    public SmartCard getCard() {
        return new SmartCard(new CardID(card.getATR().getBytes()));
    }

    private final class Channel extends CardChannel {
        @Override
        public ResponseAPDU sendCommandAPDU(CommandAPDU command) throws CardServiceException {
            ByteBuffer answer = ByteBuffer.allocate(LONGEST_ANSWER);
            try {
                int length = card.getBasicChannel().transmit(ByteBuffer.wrap(command.getBuffer()),
                                                             answer);
                return new ResponseAPDU(Arrays.copyOf(answer.array(), length));
            } catch (CardException e) {
                throw new CardServiceException(e.getMessage());
            } finally {
                Arrays.fill(answer.array(), (byte) 0);
            }
        }
    }
}
